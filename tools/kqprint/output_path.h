// The paths the PDF of a job must never go over: the job's own files, the state root's own files, and what is not a
// plain file (a folder, a FIFO, a device).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "job_file.h"

namespace kqprint {

// Why `output` cannot take the job's PDF, or nothing when it can. `jobFile` is the job's file (empty when the job
// came from standard input); `stateRoot` the machine's state root.
// The job's pages are read once more only when `output` is a file they read, to name the op.
std::optional<std::string> OutputRefusal(const std::filesystem::path& output, JobStream& job,
                                         const std::filesystem::path& jobFile, const std::filesystem::path& stateRoot);

// Another file of the caller's own that the PDF must not go over, with what it is ("the hand-over block file").
struct OwnFile {
  std::filesystem::path path;
  std::string what;
};
// The same, with the caller's own files besides the job's.
std::optional<std::string> OutputRefusal(const std::filesystem::path& output, JobStream& job,
                                         const std::filesystem::path& jobFile, const std::vector<OwnFile>& ownFiles,
                                         const std::filesystem::path& stateRoot);
// The same for a job the caller cannot read first (standard input, which the print tool reads): only the caller's
// own files and the state root are checked.
std::optional<std::string> OutputRefusal(const std::filesystem::path& output, const std::vector<OwnFile>& ownFiles,
                                         const std::filesystem::path& stateRoot);

}  // namespace kqprint
