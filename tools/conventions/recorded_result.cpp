/*
 * Reads, writes and clears the per-user registry value that holds a job's result, and takes an
 * exclusive flock on a lock file in the state root so those steps from separate processes do not
 * interleave. The lock lasts from the ResultLock constructor until its destructor closes the
 * descriptor.
 */
#include "recorded_result.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "win/registry.h"

namespace kqtools {

ResultLock::ResultLock(const std::filesystem::path& stateRoot) {
  // The lock file is created when absent and closed on exec, so a spawned child does not inherit
  // the descriptor. If open fails, fd_ stays negative and the object holds no lock, with no error
  // raised.
  fd_ = ::open((stateRoot / "kqprint-result.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // The wait is retried only when a signal interrupts it; any other flock failure leaves the
  // object unlocked.
  if (fd_ >= 0)
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

ResultLock::~ResultLock() {
  // Closing the descriptor drops the flock.
  if (fd_ >= 0) ::close(fd_);
}

void ForgetResult() {
  HKEY key = nullptr;
  // A missing key means nothing is recorded, so there is nothing to clear.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kResultKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueW(key, kResultValue);
  RegCloseKey(key);
}

std::optional<kq::WString> ReadResult() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kResultKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0, size = 0;
  std::optional<kq::WString> result;
  // The first query passes no buffer to learn the size in bytes; only a REG_SZ value is read.
  if (RegQueryValueExW(key, kResultValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
    std::vector<BYTE> data(size);
    if (RegQueryValueExW(key, kResultValue, nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
      // The size is in bytes, so 10 bytes give 5 characters, and an odd trailing byte is dropped
      // by the division.
      kq::WString text(size / sizeof(WCHAR), u'\0');
      std::memcpy(text.data(), data.data(), text.size() * sizeof(WCHAR));
      while (!text.empty() && text.back() == u'\0') text.pop_back();
      result = std::move(text);
    }
  }
  RegCloseKey(key);
  return result;
}

DWORD WriteResult(kq::WStringView value) {
  HKEY key = nullptr;
  // The key is opened, or created when missing, so the first write for a new user works.
  DWORD error = RegCreateKeyExW(HKEY_CURRENT_USER, kResultKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (error != ERROR_SUCCESS) return error;
  // The byte count leaves out a terminator: an 8-character path is stored as 16 bytes.
  error = RegSetValueExW(key, kResultValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.data()),
                         static_cast<DWORD>(value.size() * sizeof(WCHAR)));
  RegCloseKey(key);
  return error;
}

}  // namespace kqtools
