/*
 * Tests of the Windows file calls, run against a fresh temporary machine whose C: drive is an
 * empty host folder. The fixture sets files up and reads them back through plain host streams, so
 * each check sees the host's state and not the API's own view of it. It also fails any test that
 * leaves a handle open. FileSharing forks a second process that holds a file, so share modes,
 * deletes and moves are tested across processes. Those checks depend on the lock files under the
 * state root's shares folder, which ShareLocks opens, checks and removes.
 */
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/machine.h"
#include "win/paths.h"

namespace {

// A fresh machine bound to the test's thread; its C: drive is an empty folder.
class Files : public ::testing::Test {
 protected:
  // machine_ is declared before scope_, so the machine exists before the scope binds it to this
  // thread, and the scope is destroyed first.
  Files() : scope_(machine_.Get()) {}

  // Records the machine's open handle count before the test body runs, so only handles the test
  // itself opens are counted.
  void SetUp() override { handlesBefore_ = kq::OpenHandleCount(); }
  // A test that leaks a handle fails here even when all its own expectations pass; FileSharing
  // calls this only after killing its child.
  void TearDown() override { EXPECT_EQ(kq::OpenHandleCount(), handlesBefore_) << "a handle was left open"; }

  // Maps a name on C: to its host path, for checks that go around the API under test.
  std::filesystem::path Host(const char* name) const { return *kq::DriveFolder(*machine_, u'C') / name; }

  // The temporary stream truncates or creates the file and closes at the end of the statement, so
  // the bytes are on disk before the next line runs.
  void Put(const char* name, const std::string& bytes) const { std::ofstream(Host(name), std::ios::binary) << bytes; }

  // A missing file gives an empty string: the failed stream yields an empty iterator range.
  std::string Get(const char* name) const {
    std::ifstream in(Host(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // No security attributes and no template file; only the access, share mode and disposition vary
  // between tests.
  static HANDLE Open(const WCHAR* name, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileW(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  // True only when every byte was written: a short write counts as a failure.
  static bool Write(HANDLE h, const std::string& bytes) {
    DWORD done = 0;
    return WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) && done == bytes.size();
  }

  kq::TemporaryMachine machine_;
  kq::MachineScope scope_;
  std::size_t handlesBefore_ = 0;
};

// One row of the disposition table: whether the file exists before, whether the open succeeds, the
// last error expected afterwards (even on success) and what the file holds after.
struct DispositionCase {
  const char* label;
  DWORD disposition;
  bool exists;
  bool opens;
  DWORD lastError;
  const char* contentAfter;  // null: the file does not exist afterwards
};

// Each disposition is tried on a missing file and on one holding "old", with write access and no
// sharing.
TEST_F(Files, CreateDispositionsFollowThePlatform) {
  const DispositionCase cases[] = {
      {"CREATE_NEW on nothing", CREATE_NEW, false, true, ERROR_SUCCESS, ""},
      {"CREATE_NEW on a file", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {"CREATE_ALWAYS on nothing", CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {"CREATE_ALWAYS on a file", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {"OPEN_EXISTING on nothing", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"OPEN_EXISTING on a file", OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
      {"OPEN_ALWAYS on nothing", OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {"OPEN_ALWAYS on a file", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {"TRUNCATE_EXISTING on nothing", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"TRUNCATE_EXISTING on a file", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
      {"disposition 0", 0, true, false, ERROR_INVALID_PARAMETER, "old"},
      {"disposition 6", 6, true, false, ERROR_INVALID_PARAMETER, "old"},
  };
  // Each row starts from a removed file, so no row depends on what an earlier one left.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(Host("d.bin"));
    if (c.exists) Put("d.bin", "old");
    // A marker value: a call that left the last error untouched would show 12345, so rows
    // expecting ERROR_SUCCESS prove that success clears it.
    SetLastError(12345);
    HANDLE h = Open(u"C:\\d.bin", GENERIC_WRITE, 0, c.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    EXPECT_EQ(GetLastError(), c.lastError);
    // The handle is closed before the content is read, so the check sees what the open did and
    // nothing a live handle could still change.
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(h));
    }
    // Existence is checked on the host, so a failed open must not have created the file.
    EXPECT_EQ(std::filesystem::exists(Host("d.bin")), c.contentAfter != nullptr);
    if (c.contentAfter) {
      EXPECT_EQ(Get("d.bin"), c.contentAfter);
    }
  }
}

// A truncating open without write access is refused as a bad parameter before the file is touched,
// so its four bytes stay.
TEST_F(Files, TruncateExistingNeedsWriteAccess) {
  Put("t.bin", "keep");
  HANDLE h = Open(u"C:\\t.bin", GENERIC_READ, FILE_SHARE_READ, TRUNCATE_EXISTING);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Get("t.bin"), "keep");
}

// Both openers' access and share modes, and whether the second one gets in while the first is
// open.
struct ShareCase {
  DWORD firstAccess, firstShare, secondAccess, secondShare;
  bool secondOpens;
};

// Each row opens a first handle and then a second on the same file, checking only whether the
// second is let in.
TEST_F(Files, ShareModesDecideWhetherASecondOpenerGetsIn) {
  constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, RW = GENERIC_READ | GENERIC_WRITE;
  constexpr DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SD = FILE_SHARE_DELETE;
  const ShareCase cases[] = {
      {W, 0, R, SR | SW | SD, false},        // no sharing refuses everyone
      {R, 0, R, SR, false},                  // also readers
      {R, SR, R, SR, true},                  // readers that share reading
      {R, SR, W, SR, false},                 // the first does not share writing
      {W, SR | SW, R, SR, false},            // the second does not share the first one's writing
      {W, SR | SW, R, SR | SW, true},        // both share what the other does
      {RW, SR | SW, RW, SR | SW, true},      // two writers that share everything
      {DELETE, 0, R, SR, false},             // deleting counts as access
      {W, 0, FILE_READ_ATTRIBUTES, 0, true},  // attribute access touches no data and is not governed
      {FILE_APPEND_DATA, SR, W, SR | SW, false},  // appending is writing
  };
  Put("s.bin", "x");
  // The case index is traced, so a failing row can be found in the table.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i));
    HANDLE first = Open(u"C:\\s.bin", c.firstAccess, c.firstShare, OPEN_EXISTING);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    // A different spelling of the same name (lower-case drive, forward slash, upper-case name)
    // must still reach the same file for the share check.
    HANDLE second = Open(u"c:/S.BIN", c.secondAccess, c.secondShare, OPEN_EXISTING);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens);
    if (second != INVALID_HANDLE_VALUE) {
      CloseHandle(second);
    } else {
      // A refused second opener must report a sharing violation and not some other error.
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    }
    // The first opener closes at the end of each row, so the next row starts with the file free.
    CloseHandle(first);
  }
  // Once the first opener closes, the file is free again.
  HANDLE again = Open(u"C:\\s.bin", GENERIC_WRITE, 0, OPEN_EXISTING);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
}

// A CREATE_ALWAYS opener that is refused must not truncate the file first: the first writer's
// eight bytes survive.
TEST_F(Files, ARefusedOpenerDoesNotTruncate) {
  HANDLE first = Open(u"C:\\busy.pdf", GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(Write(first, "%PDF-1.3"));
  HANDLE second = Open(u"C:\\busy.pdf", GENERIC_WRITE, 0, CREATE_ALWAYS);
  EXPECT_EQ(second, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(first);
  EXPECT_EQ(Get("busy.pdf"), "%PDF-1.3");
}

// In-process share state is kept per machine: a file held without sharing on one machine is still
// opened on another.
TEST_F(Files, OpenFilesAreTrackedPerMachine) {
  // The file sits under the machine's root, outside its C: drive, and is reached through the name
  // WindowsPathFromPosix gives.
  const auto host = machine_->Root() / "shared.bin";
  std::ofstream(host) << "x";
  const auto z = kq::WindowsPathFromPosix(host.string());
  HANDLE mine = Open(z.c_str(), GENERIC_WRITE, 0, OPEN_EXISTING);
  ASSERT_NE(mine, INVALID_HANDLE_VALUE);
  {
    // The other machine and its binding end with this block, before the first machine's handle
    // closes.
    kq::TemporaryMachine other;
    kq::MachineScope bind(other.Get());
    HANDLE theirs = Open(z.c_str(), GENERIC_WRITE, 0, OPEN_EXISTING);
    EXPECT_NE(theirs, INVALID_HANDLE_VALUE);
    CloseHandle(theirs);
  }
  CloseHandle(mine);
}

// Checks sizes, reads and moves of the file pointer on a ten-byte file.
TEST_F(Files, ReadWriteSeekAndSize) {
  HANDLE h = Open(u"C:\\rw.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(Write(h, "0123456789"));
  // A marker value: GetFileSize must overwrite the high part with 0 for a small file.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(h, &high), 10u);
  EXPECT_EQ(high, 0u);
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 10);

  // The pointer moves to byte 3, so the four-byte read returns "3456".
  EXPECT_EQ(SetFilePointer(h, 3, nullptr, FILE_BEGIN), 3u);
  char buffer[16] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(h, buffer, 4, &got, nullptr));
  EXPECT_EQ(std::string(buffer, got), "3456");
  // Two back from the end of ten bytes is offset 8, so the next read returns the last two bytes.
  EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_END), 8u);
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(std::string(buffer, got), "89");
  // At the end a read succeeds with nothing.
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(got, 0u);

  // A move before the start fails and leaves the pointer where it was.
  EXPECT_EQ(SetFilePointer(h, -11, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  // A zero move from the current position reads the pointer: still 10 after the refused move.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 10u);
  // A high part makes one 64-bit distance: -1 is the pair (0xFFFFFFFF, -1).
  LONG highPart = -1;
  // From 10, a distance of -1 ends at 9, and the high part is written back as 0.
  EXPECT_EQ(SetFilePointer(h, -1, &highPart, FILE_CURRENT), 9u);
  EXPECT_EQ(highPart, 0);
  // Beyond what 32 bits can report, only the high-part forms may go.
  EXPECT_EQ(SetFilePointer(h, 0x7FFFFFFF, nullptr, FILE_CURRENT), 0x7FFFFFFFu + 9u);
  // A second such move would reach 0x100000007, which no 32-bit result can report without a high
  // part, so it is refused.
  EXPECT_EQ(SetFilePointer(h, 0x7FFFFFFF, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  LARGE_INTEGER far{}, now{};
  // Five billion is past 4 GiB, so only the 64-bit call can reach it.
  far.QuadPart = 5'000'000'000LL;
  ASSERT_TRUE(SetFilePointerEx(h, far, &now, FILE_BEGIN));
  EXPECT_EQ(now.QuadPart, 5'000'000'000LL);
  // Move method 3 is none of FILE_BEGIN, FILE_CURRENT or FILE_END, so it is refused.
  EXPECT_FALSE(SetFilePointerEx(h, far, &now, 3));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  ASSERT_TRUE(FlushFileBuffers(h));
  CloseHandle(h);
}

// A handle may only read or write as its access allows, and a file the host marks unwritable
// refuses writers.
TEST_F(Files, AccessRightsAreEnforced) {
  Put("ro.bin", "data");
  HANDLE reader = Open(u"C:\\ro.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(Write(reader, "x"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Flushing is a write for this check: a read-only handle may not do it.
  EXPECT_FALSE(FlushFileBuffers(reader));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(reader);

  HANDLE writer = Open(u"C:\\wo.bin", GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  char c;
  // A marker value: a refused read must still set the count to 0.
  DWORD got = 5;
  EXPECT_FALSE(ReadFile(writer, &c, 1, &got, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(got, 0u);
  CloseHandle(writer);

  // A file without write permission has the read-only attribute: no writer gets in, whoever runs the test.
  std::filesystem::permissions(Host("ro.bin"), std::filesystem::perms::owner_read);
  EXPECT_EQ(GetFileAttributesW(u"C:\\ro.bin"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
  // CREATE_ALWAYS and OPEN_ALWAYS are tried as well, and neither may truncate: the content check
  // at the end covers all three.
  for (DWORD disposition : {OPEN_EXISTING, CREATE_ALWAYS, OPEN_ALWAYS}) {
    EXPECT_EQ(Open(u"C:\\ro.bin", GENERIC_WRITE, 0, disposition), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
  EXPECT_FALSE(DeleteFileW(u"C:\\ro.bin"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Get("ro.bin"), "data");
}

// Append-only access writes at the end even after the pointer is moved to the start, so "one "
// gains "two" behind it.
TEST_F(Files, AppendOnlyAccessWritesAtTheEnd) {
  Put("log.txt", "one ");
  HANDLE h = Open(u"C:\\log.txt", FILE_APPEND_DATA, 0, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  SetFilePointer(h, 0, nullptr, FILE_BEGIN);
  EXPECT_TRUE(Write(h, "two"));
  CloseHandle(h);
  EXPECT_EQ(Get("log.txt"), "one two");
}

struct NameErrorCase {
  const WCHAR* name;
  DWORD error;
};

// Each bad name fails with its own code: a missing file and a missing folder differ, as do an
// unmapped drive, an empty name, a folder, wildcard or control characters, and a network name.
TEST_F(Files, BadNamesFailWithThePlatformsCodes) {
  // A folder of this name lets an open of a folder be checked for ACCESS_DENIED.
  std::filesystem::create_directory(Host("folder"));
  const NameErrorCase cases[] = {
      {u"C:\\missing.txt", ERROR_FILE_NOT_FOUND},
      {u"C:\\no such folder\\file.txt", ERROR_PATH_NOT_FOUND},
      {u"Q:\\file.txt", ERROR_PATH_NOT_FOUND},
      {u"", ERROR_PATH_NOT_FOUND},
      {u"C:\\folder", ERROR_ACCESS_DENIED},
      {u"C:\\wild*.txt", ERROR_INVALID_NAME},
      {u"C:\\a\x01" u"b", ERROR_INVALID_NAME},
      {u"\\\\server\\share\\file.txt", ERROR_BAD_NETPATH},
  };
  for (const auto& c : cases) {
    // Wide names are traced as UTF-8, so a failing case names itself.
    SCOPED_TRACE(kq::Utf8FromWide(c.name));
    EXPECT_EQ(Open(c.name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // A null name is refused by both the wide and the narrow form; no error code is checked.
  EXPECT_EQ(CreateFileW(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileA(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
}

// Every write to the host's /dev/full fails as a full disk, so a failed write must map to
// ERROR_DISK_FULL.
TEST_F(Files, AFullDeviceFailsTheWrite) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
  // The lower-case drive letter f is mapped to /dev, and F: reaches it below, so drive letters
  // match ignoring case.
  kq::MapDrive(*machine_, u'f', "/dev");
  for (const WCHAR* name : {u"Z:\\dev\\full", u"F:\\full"}) {
    HANDLE h = Open(name, GENERIC_WRITE, 0, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // A marker value: the failed write must reset the written count to 0.
    DWORD done = 99;
    EXPECT_FALSE(WriteFile(h, "abc", 3, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(done, 0u);
    CloseHandle(h);
  }
}

// Overlapped writes are not supported, and handles that are closed or invalid are refused.
TEST_F(Files, HandlesOfOtherKindsAndOverlappedIoAreRefused) {
  HANDLE h = Open(u"C:\\o.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  OVERLAPPED overlapped{};
  DWORD done = 0;
  EXPECT_FALSE(WriteFile(h, "x", 1, &done, &overlapped));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  CloseHandle(h);
  // After CloseHandle the same value no longer names a file, so the write fails as an invalid
  // handle.
  EXPECT_FALSE(WriteFile(h, "x", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // The invalid-handle value yields INVALID_FILE_SIZE, with the error set as for any bad handle.
  EXPECT_EQ(GetFileSize(INVALID_HANDLE_VALUE, nullptr), INVALID_FILE_SIZE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// An open without shared deletion blocks DeleteFileW; one that shares deletion lets it go through
// while still open.
TEST_F(Files, DeleteHonoursSharing) {
  Put("del.bin", "x");
  HANDLE h = Open(u"C:\\del.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_FALSE(DeleteFileW(u"C:\\del.bin"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(h);
  h = Open(u"C:\\del.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
  EXPECT_TRUE(DeleteFileW(u"C:\\del.bin"));
  CloseHandle(h);
  // The name is gone once the handle sharing deletion has closed.
  EXPECT_FALSE(std::filesystem::exists(Host("del.bin")));
  EXPECT_FALSE(DeleteFileW(u"C:\\del.bin"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  std::filesystem::create_directory(Host("dir"));
  // A folder is not deleted by DeleteFileW.
  EXPECT_FALSE(DeleteFileW(u"C:\\dir"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  // A link goes itself, never what it names, even when that is missing or cannot be deleted.
  Put("kept.bin", "kept");
  // The link's target is made read-only, so a delete that reached it would fail; the link must
  // still go.
  std::filesystem::permissions(Host("kept.bin"), std::filesystem::perms::owner_read);
  std::filesystem::create_symlink(Host("kept.bin"), Host("link.bin"));
  std::filesystem::create_symlink(Host("gone.bin"), Host("dangling.bin"));
  EXPECT_TRUE(DeleteFileW(u"C:\\link.bin"));
  EXPECT_TRUE(DeleteFileW(u"C:\\dangling.bin"));
  EXPECT_EQ(Get("kept.bin"), "kept");
  EXPECT_FALSE(std::filesystem::is_symlink(Host("link.bin")));
  EXPECT_FALSE(std::filesystem::is_symlink(Host("dangling.bin")));
}

// Folder creation and attribute queries, with names matched ignoring ASCII case.
TEST_F(Files, FoldersAndAttributes) {
  EXPECT_TRUE(CreateDirectoryW(u"C:\\Out", nullptr));
  EXPECT_FALSE(CreateDirectoryW(u"C:\\out", nullptr));  // the same name ignoring case
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateDirectoryW(u"C:\\a\\b", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // The narrow name's single byte 0xE9 becomes the two host bytes 0xC3 0xA9 through the machine's
  // code page.
  EXPECT_TRUE(CreateDirectoryA("C:\\Out\\Caf\xE9", nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(Host("Out") / "Caf\xC3\xA9"));

  EXPECT_EQ(GetFileAttributesW(u"C:\\OUT"), FILE_ATTRIBUTE_DIRECTORY);
  Put("Out/f.txt", "x");
  EXPECT_EQ(GetFileAttributesA("C:\\out\\F.TXT"), FILE_ATTRIBUTE_ARCHIVE);
  // A missing file in an existing folder is FILE_NOT_FOUND; under a missing folder it is
  // PATH_NOT_FOUND.
  EXPECT_EQ(GetFileAttributesW(u"C:\\out\\none.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesW(u"C:\\none\\none.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// Whether thread `thread` of this process sits in the read system call, as the kernel reports it: the first field
// of /proc/self/task/<thread>/syscall is the number of the call it waits in.
bool InRead(pid_t thread) {
  // The file exists only on Linux, and only for threads of this process.
  std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
  long call = -1;
  // A missing file, or a first field that is not a number (as when the thread is running), gives
  // false.
  return in >> call && call == SYS_read;
}

// Waits until the thread named in `thread` (0 until it names itself) is blocked in a read; false after ten seconds.
bool AwaitBlockedInRead(const std::atomic<pid_t>& thread) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls every millisecond, as long as the thread has not recorded its id or is not yet in read.
  while (thread == 0 || !InRead(thread)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// What is neither a file nor a folder is a device to GetFileAttributesW, and opening a FIFO never waits for its
// other end; once open, its handle waits for data as any other.
TEST_F(Files, AFifoIsADeviceAndOpeningItNeverWaits) {
  // A FIFO made on the host with no process on either end.
  ASSERT_EQ(::mkfifo(Host("pipe").c_str(), 0600), 0);
  EXPECT_EQ(GetFileAttributesW(u"C:\\pipe"), FILE_ATTRIBUTE_DEVICE);
  EXPECT_EQ(GetFileAttributesW(u"Z:\\dev\\null"), FILE_ATTRIBUTE_DEVICE);

  // The open runs on its own thread, bound to the same machine, so an open that blocked would
  // stall only that thread.
  auto opening = std::async(std::launch::async, [this] {
    kq::MachineScope bound(machine_.Get());
    const HANDLE h = Open(u"C:\\pipe", GENERIC_WRITE, 0, OPEN_EXISTING);
    return std::pair(h, GetLastError());
  });
  // Ten seconds without an answer means the open waited for a reader.
  if (opening.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    std::ifstream unblock(Host("pipe"));  // lets the waiting open through, so the test ends
    FAIL() << "opening a FIFO without a reader waited";
  }
  // A writer opening a FIFO with no reader is refused at once, with ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(opening.get(), std::pair(INVALID_HANDLE_VALUE, DWORD{ERROR_FILE_NOT_FOUND}));

  // The reader opens first, so the writer has a reader; both share reading and writing, so neither
  // is refused by the other's share mode.
  const HANDLE reader = Open(u"C:\\pipe", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  const HANDLE writer = Open(u"C:\\pipe", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  // Stays 0 until the reading thread records its own id, which AwaitBlockedInRead waits for.
  std::atomic<pid_t> readerThread{0};
  auto reading = std::async(std::launch::async, [this, reader, &readerThread] {
    kq::MachineScope bound(machine_.Get());
    readerThread = ::gettid();
    char bytes[3] = {};
    DWORD done = 0;
    const BOOL ok = ReadFile(reader, bytes, 3, &done, nullptr);
    return ok ? std::string(bytes, done) : std::string("failed");
  });
  // Only once the thread is inside read does the next check show that the read waits for data.
  ASSERT_TRUE(AwaitBlockedInRead(readerThread)) << "the reading thread never reached its read";
  // The read has not returned before any data was written.
  EXPECT_NE(reading.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_TRUE(Write(writer, "abc"));
  EXPECT_EQ(reading.get(), "abc") << "the read waits for the data";
  CloseHandle(writer);
  CloseHandle(reader);
}

// Copies a large file, refuses an existing target when asked, overwrites one otherwise, and
// refuses a copy of a file onto itself.
TEST_F(Files, CopyFile) {
  std::string big(200'000, '\0');
  // i * 7 kept in a char repeats every 256 bytes and includes zero bytes, so a copy that stops at
  // a zero byte or shifts data would differ.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  Put("src.bin", big);
  EXPECT_TRUE(CopyFileW(u"C:\\src.bin", u"C:\\dst.bin", TRUE));
  // EXPECT_TRUE keeps a failure from printing both 200 000-byte strings.
  EXPECT_TRUE(Get("dst.bin") == big);
  EXPECT_FALSE(CopyFileA("C:\\src.bin", "C:\\dst.bin", TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  Put("src.bin", "short");
  // Overwriting with five bytes proves the old, longer target was truncated and not written over
  // in place.
  EXPECT_TRUE(CopyFileA("C:\\src.bin", "C:\\dst.bin", FALSE));
  EXPECT_EQ(Get("dst.bin"), "short");
  EXPECT_FALSE(CopyFileW(u"C:\\none.bin", u"C:\\dst2.bin", FALSE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A failed copy from a missing source leaves no target behind.
  EXPECT_FALSE(std::filesystem::exists(Host("dst2.bin")));
  // A file cannot be copied onto itself: the target's opener does not share the source's reading.
  EXPECT_FALSE(CopyFileW(u"C:\\src.bin", u"C:\\SRC.bin", FALSE));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(Get("src.bin"), "short");
}

// Narrow names are converted through the machine's code page, and name matching ignores case only
// for ASCII letters.
TEST_F(Files, AnsiNamesUseTheMachinesCodePage) {
  HANDLE h = CreateFileA("C:\\r\xE9sum\xE9.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(std::filesystem::exists(Host("r\xC3\xA9sum\xC3\xA9.txt")));
  // Names match ignoring ASCII case only: with upper-case accented letters the name is another one.
  EXPECT_FALSE(DeleteFileA("C:\\R\xC9SUM\xC9.txt"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(std::filesystem::exists(Host("r\xC3\xA9sum\xC3\xA9.txt")));
  // Only the ASCII letters differ in case here, so the same file is found and deleted.
  EXPECT_TRUE(DeleteFileA("C:\\R\xE9SUM\xE9.TXT"));
  EXPECT_FALSE(std::filesystem::exists(Host("r\xC3\xA9sum\xC3\xA9.txt")));
}

// Share modes between processes of one state root: a second process holds the file.
class FileSharing : public Files {
 protected:
  // Another process on the same state root that opens the file and holds it until it is killed; false when its
  // open failed.
  bool HoldInAnotherProcess(const WCHAR* name, DWORD access, DWORD share) {
    // The child reports through this pipe whether its open succeeded, as one byte.
    int ready[2];
    if (::pipe(ready) != 0) return false;
    // The child runs the open on its own copy of the process, including the fixture and the
    // machine binding.
    child_ = ::fork();
    if (child_ == 0) {
      const HANDLE h = Open(name, access, share, OPEN_EXISTING);
      const char answer = h != INVALID_HANDLE_VALUE ? '1' : '0';
      (void)!::write(ready[1], &answer, 1);
      // The child never exits on its own, so its descriptors, and the locks they carry, last until
      // it is killed.
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char answer = '0';
    const bool read = ::read(ready[0], &answer, 1) == 1;
    ::close(ready[0]);
    // A failed fork leaves child_ at -1, and the read then sees end-of-file at once, giving false.
    return read && answer == '1';
  }
  void KillTheOtherProcess() {
    // Does nothing when there is no child or it was already killed, so calling it twice is
    // harmless.
    if (child_ <= 0) return;
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
    // Reset, so TearDown does not kill or wait again.
    child_ = -1;
  }
  void TearDown() override {
    // Runs even when a test stopped early on a failed ASSERT, so no child outlives its test.
    KillTheOtherProcess();
    Files::TearDown();
  }

  pid_t child_ = -1;
};

// A file held without sharing in the child refuses writers, deletion and moves here until the
// child is killed.
TEST_F(FileSharing, AFileHeldWithoutSharingByAnotherProcessIsAViolationUntilThatProcessDies) {
  Put("held.pdf", "old");
  ASSERT_TRUE(HoldInAnotherProcess(u"C:\\held.pdf", GENERIC_WRITE, 0));

  const HANDLE refused = Open(u"C:\\held.pdf", GENERIC_WRITE, 0, CREATE_ALWAYS);
  EXPECT_EQ(refused, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(Get("held.pdf"), "old") << "a refused opener does not truncate";
  EXPECT_FALSE(DeleteFileW(u"C:\\held.pdf"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(MoveFileExW(u"C:\\held.pdf", u"C:\\moved.pdf", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);

  // Killed, it leaves nothing that holds the file.
  KillTheOtherProcess();
  // After the kill, the host has dropped the child's locks, so an exclusive open gets in.
  const HANDLE mine = Open(u"C:\\held.pdf", GENERIC_WRITE, 0, OPEN_EXISTING);
  EXPECT_NE(mine, INVALID_HANDLE_VALUE);
  CloseHandle(mine);
}

// The child's read access and its sharing of reading and deletion decide who gets in here.
TEST_F(FileSharing, WhatTheOtherProcessSharesIsHonoured) {
  Put("shared.pdf", "x");
  ASSERT_TRUE(HoldInAnotherProcess(u"C:\\shared.pdf", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE));
  struct Case {
    const char* what;
    DWORD access;
    DWORD share;
    bool opens;
  } const cases[] = {
      {"a reader sharing reading", GENERIC_READ, FILE_SHARE_READ, true},
      {"a reader that shares nothing", GENERIC_READ, 0, false},
      {"a writer", GENERIC_WRITE, FILE_SHARE_READ, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HANDLE h = Open(u"C:\\shared.pdf", c.access, c.share, OPEN_EXISTING);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  // The child shares deletion, so the file is deleted even though the child still holds it.
  EXPECT_TRUE(DeleteFileW(u"C:\\shared.pdf")) << "deletion is shared";
}

// The lock files under <root>/shares hold the share modes of files while they are open: the last opener to close
// removes its file's, in whichever process it is, and a killed opener's is removed by the next.
TEST_F(FileSharing, LockFilesGoWithTheirLastOpener) {
  const auto shares = machine_->Root() / "shares";
  // Counts the entries in the shares folder: one lock file per file that some opener holds.
  const auto lockFiles = [&] {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(shares)) ++n;
    return n;
  };
  Put("a.pdf", "a");
  // Three rounds: each time the last closer removes the lock file, the next round must make a new
  // one.
  for (int i = 0; i < 3; ++i) {
    const HANDLE first = Open(u"C:\\a.pdf", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    const HANDLE second = Open(u"C:\\a.pdf", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    EXPECT_EQ(lockFiles(), 1u);
    CloseHandle(first);
    // The first close leaves the lock file, because the second opener still holds its bytes.
    EXPECT_EQ(lockFiles(), 1u) << "the second opener still holds it";
    CloseHandle(second);
    EXPECT_EQ(lockFiles(), 0u);
  }

  ASSERT_TRUE(HoldInAnotherProcess(u"C:\\a.pdf", GENERIC_READ, FILE_SHARE_READ));
  const HANDLE mine = Open(u"C:\\a.pdf", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(mine, INVALID_HANDLE_VALUE);
  CloseHandle(mine);
  // After this process closes, the lock file stays while the child holds the file.
  EXPECT_EQ(lockFiles(), 1u) << "the other process holds it";
  const HANDLE refused = Open(u"C:\\a.pdf", GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_EQ(refused, INVALID_HANDLE_VALUE) << "its share mode still holds";
  KillTheOtherProcess();
  // A killed child removes nothing, so its lock file is still there after the kill.
  EXPECT_EQ(lockFiles(), 1u);
  // This opener finds no other holder when it closes, and removes the lock file as
  // ShareLocks::Close does.
  CloseHandle(Open(u"C:\\a.pdf", GENERIC_READ, 0, OPEN_EXISTING));
  EXPECT_EQ(lockFiles(), 0u);
}

// Processes opening and closing one file without sharing, as fast as they can: a lock file removed by one while
// another is opening it never lets two in at once, and none is left at the end. Each process goes on until it has
// been in a number of times, however the host schedules them; they start together so that they meet.
TEST_F(FileSharing, RemovingALockFileNeverLetsTwoExclusiveOpenersIn) {
  // Four processes, the parent and three forked children, each entering three hundred times.
  constexpr int kProcesses = 4;
  constexpr int kEntries = 300;
  Put("busy.pdf", "x");
  struct Tally {
    std::atomic<int> ready{0};
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> failures{0};  // refusals other than another opener's
  };
  // Shared anonymous memory, so every forked process updates the same counters.
  void* shared = ::mmap(nullptr, sizeof(Tally), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  // Built in place in the shared mapping; its destructor is called by hand before the unmap.
  auto* tally = new (shared) Tally;
  const auto hammer = [tally] {
    // A barrier: no process starts opening until all four have arrived.
    tally->ready.fetch_add(1);
    while (tally->ready.load() < kProcesses) std::this_thread::yield();
    for (int entered = 0; entered < kEntries;) {
      const HANDLE h = Open(u"C:\\busy.pdf", GENERIC_WRITE, 0, OPEN_EXISTING);
      if (h == INVALID_HANDLE_VALUE) {
        // A sharing violation only means another process is inside, so the opener tries again; any
        // other failure is counted and ends that process's loop.
        if (GetLastError() == ERROR_SHARING_VIOLATION) continue;
        tally->failures.fetch_add(1);
        return;
      }
      // fetch_add returns the count from before this entry, so anything but 0 means another
      // process was inside at once.
      if (tally->inside.fetch_add(1) != 0) tally->overlaps.fetch_add(1);
      ++entered;
      // Yielding while inside widens the window in which a second opener could slip in.
      std::this_thread::yield();
      tally->inside.fetch_sub(1);
      CloseHandle(h);
    }
  };
  std::vector<pid_t> children;
  for (int who = 1; who < kProcesses; ++who) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // A child runs the loop and leaves with _exit, so it skips the test framework's teardown and
    // exit handlers.
    if (child == 0) {
      hammer();
      ::_exit(0);
    }
    children.push_back(child);
  }
  hammer();
  for (const pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    // Each child must have exited normally with status 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(tally->overlaps.load(), 0);
  EXPECT_EQ(tally->failures.load(), 0);
  // Every round's last closer removed its lock file, so nothing is left in the shares folder.
  EXPECT_TRUE(std::filesystem::is_empty(machine_->Root() / "shares"));
  tally->~Tally();
  ::munmap(shared, sizeof(Tally));
}

// Moves onto a free name, onto an existing file with and without replacing, and refusals for held,
// folder and missing names.
TEST_F(FileSharing, MoveFileExRenamesInOneStep) {
  struct Case {
    const char* what;
    bool targetExists;
    DWORD flags;
    bool moves;
    DWORD error;
  } const cases[] = {
      {"onto a free name", false, 0, true, ERROR_SUCCESS},
      {"onto a file, replacing", true, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, true, ERROR_SUCCESS},
      {"onto a file, not replacing", true, 0, false, ERROR_ALREADY_EXISTS},
  };
  // Each row starts with a fresh source and a target present or absent as the row says.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("part", "new");
    std::filesystem::remove(Host("target"));
    if (c.targetExists) Put("target", "old");
    EXPECT_EQ(MoveFileExW(u"C:\\part", u"C:\\target", c.flags), c.moves ? TRUE : FALSE);
    if (!c.moves) {
      EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(Get("target"), c.moves ? "new" : "old");
    // A move leaves no source name behind; a refused one leaves it in place.
    EXPECT_EQ(std::filesystem::exists(Host("part")), !c.moves);
  }

  // A file held without shared deletion stays where it is, and so does a target held so.
  Put("part", "new");
  Put("target", "old");
  // The target is held without shared deletion, so MoveFileExW's delete-sharing check on the
  // target refuses the move.
  HANDLE held = Open(u"C:\\target", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_FALSE(MoveFileExW(u"C:\\part", u"C:\\target", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(held);
  // One held with shared deletion moves.
  held = Open(u"C:\\part", GENERIC_WRITE, FILE_SHARE_DELETE, OPEN_EXISTING);
  EXPECT_TRUE(MoveFileExW(u"C:\\part", u"C:\\target", MOVEFILE_REPLACE_EXISTING));
  CloseHandle(held);
  EXPECT_EQ(Get("target"), "new");

  std::filesystem::create_directories(Host("folder"));
  Put("part", "new");
  // A folder as the target is refused before any rename is tried.
  EXPECT_FALSE(MoveFileExW(u"C:\\part", u"C:\\folder", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // A missing source fails before the target is looked at.
  EXPECT_FALSE(MoveFileExW(u"C:\\missing", u"C:\\target", 0));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace

namespace {

// ReplaceFileW gives the replacement the replaced file's owner, group and mode before renaming it
// over the old name.
TEST_F(FileSharing, ReplaceFileKeepsTheReplacedFilesOwnerGroupAndMode) {
  struct Case {
    const char* what;
    mode_t mode;
  } const cases[] = {{"private", 0600}, {"shared with the group", 0640}, {"everyone's", 0666}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("target", "old");
    Put("part", "new");
    ASSERT_EQ(::chmod(Host("target").c_str(), c.mode), 0);
    ASSERT_EQ(::chmod(Host("part").c_str(), 0644), 0);
    // The process may set any owner here (the tests run as root) or only its own, which the file then keeps.
    const bool mayChown = ::chown(Host("target").c_str(), 1234, 5678) == 0;
    // The replacement is held, as the writer holds its part file, sharing deletion.
    HANDLE held = Open(u"C:\\part", GENERIC_WRITE, FILE_SHARE_DELETE, OPEN_EXISTING);
    // Opens the part, copies the target's owner, group and mode onto it, then moves it over the
    // target with write-through.
    ASSERT_TRUE(ReplaceFileW(u"C:\\target", u"C:\\part", nullptr, REPLACEFILE_WRITE_THROUGH, nullptr, nullptr));
    CloseHandle(held);
    struct stat info {};
    ASSERT_EQ(::stat(Host("target").c_str(), &info), 0);
    // The mode matches whether or not the owner could be changed, since the target then keeps this
    // process's own owner and group.
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    if (mayChown) {
      EXPECT_EQ(info.st_uid, 1234u);
      EXPECT_EQ(info.st_gid, 5678u);
    }
    EXPECT_EQ(Get("target"), "new");
    // The part's name is gone; its file now holds the target's name.
    EXPECT_FALSE(std::filesystem::exists(Host("part")));
  }

  // Another name of the replaced file keeps the old content: the name is replaced, not the bytes.
  Put("target", "old");
  Put("part", "new");
  // A second host name for the target's bytes.
  std::filesystem::create_hard_link(Host("target"), Host("link"));
  ASSERT_TRUE(ReplaceFileW(u"C:\\target", u"C:\\part", nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(Get("target"), "new");
  // The rename replaces only the name, so the other name still reaches the old file and its
  // content.
  EXPECT_EQ(Get("link"), "old");

  // Nothing moves when the replaced file is missing, read-only or held without shared deletion.
  Put("part", "new");
  EXPECT_FALSE(ReplaceFileW(u"C:\\missing", u"C:\\part", nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A target with no write permission is refused before the part is touched.
  ASSERT_EQ(::chmod(Host("target").c_str(), 0444), 0);
  EXPECT_FALSE(ReplaceFileW(u"C:\\target", u"C:\\part", nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ASSERT_EQ(::chmod(Host("target").c_str(), 0600), 0);
  // The target is held without shared deletion, so the move inside ReplaceFileW is refused.
  HANDLE held = Open(u"C:\\target", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_FALSE(ReplaceFileW(u"C:\\target", u"C:\\part", nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(held);
  EXPECT_EQ(Get("target"), "new");
  // None of the refused calls changed the target, still "new" from the hard-link case, or moved
  // the part.
  EXPECT_EQ(Get("part"), "new");
  // Any backup name is refused as not supported.
  EXPECT_FALSE(ReplaceFileW(u"C:\\target", u"C:\\part", u"C:\\backup", 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

}  // namespace
