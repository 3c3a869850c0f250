#include "output_check.h"

#include "job_file.h"
#include "output_path.h"
#include "win/paths.h"

namespace kqhandover {

std::optional<std::string> OutputRefusal(std::u16string_view outputPath, const std::filesystem::path& blockFile,
                                         const std::filesystem::path& jobFile,
                                         const std::filesystem::path& stateRoot) {
  // A path that names no host file is the driver's to refuse.
  const auto host = kq::HostPathFromWindows(outputPath);
  if (!host) return std::nullopt;
  const std::vector<kqprint::OwnFile> own = {{blockFile, "the hand-over block file"}};
  // A job on standard input is the print tool's to read.
  if (jobFile == "-") return kqprint::OutputRefusal(*host, own, stateRoot);
  kqprint::JobStream job = kqprint::JobStream::OpenFile(jobFile);
  return kqprint::OutputRefusal(*host, job, jobFile, own, stateRoot);
}

}  // namespace kqhandover
