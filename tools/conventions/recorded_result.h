// The "FileName" value the driver records for every job under the current user: the PDF's path, or "FALSE" when
// it wrote none. The kq programs that print read it back to say what was written.
#pragma once

#include <filesystem>
#include <optional>

#include "win/base.h"

namespace kqtools {

// The key under the current user where the driver records the job's result, and the value's name.
inline constexpr WCHAR kResultKey[] = u"Software\\Kelvo Software\\PDF Zedarod";
inline constexpr WCHAR kResultValue[] = u"FileName";

// "FileName" is one value per user, which every job on the state root writes. Each call that may write it runs
// under this lock, from clearing the value to reading it back, so what a job reads is what its own call wrote,
// however many jobs and programs run at once. The host drops the lock with the process, also a killed one.
class ResultLock {
 public:
  explicit ResultLock(const std::filesystem::path& stateRoot);
  ~ResultLock();
  ResultLock(const ResultLock&) = delete;
  ResultLock& operator=(const ResultLock&) = delete;

 private:
  int fd_ = -1;
};

// A result left from an earlier job must not be taken for this job's.
void ForgetResult();
// The recorded value without its terminating zeros; nothing when none is recorded.
std::optional<kq::WString> ReadResult();
// Writes the value as the driver does: its characters without a terminating zero.
DWORD WriteResult(kq::WStringView value);

}  // namespace kqtools
