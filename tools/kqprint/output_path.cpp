/*
 * Decides whether a PDF path given with -o must be refused, giving the reason in words or nothing
 * when the path may be written. An existing path is refused when it is a folder, not a plain file,
 * the job file, one of the caller's own files or a file the job reads. Any path is refused when it
 * lies among the printer's state files. The three OutputRefusal forms feed one Refusal, with the
 * job's files and a way to read its pages again or with none.
 */
#include "output_path.h"

#include <algorithm>
#include <functional>
#include <set>

#include "draw_ops.h"
#include "win/paths.h"

namespace kqprint {

namespace {

namespace fs = std::filesystem;

bool Same(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // Empty paths never match, and a comparison that fails, as with a missing file, counts as
  // different.
  return !a.empty() && !b.empty() && fs::equivalent(a, b, ec);
}

}  // namespace

namespace {

std::optional<std::string> Refusal(const fs::path& output, const std::set<fs::path>& inputs,
                                   const std::function<void(const PageSink&)>& pages, const fs::path& jobFile,
                                   const std::vector<OwnFile>& ownFiles, const fs::path& stateRoot) {
  const std::string place = output.string();
  std::error_code ec;
  // status follows links, so a link to a folder counts as a folder; a missing path skips to the
  // state-file check.
  const fs::file_status status = fs::status(output, ec);
  if (fs::exists(status)) {
    if (fs::is_directory(status)) return place + " is a folder";
    if (!fs::is_regular_file(status)) return place + " is not a plain file (a FIFO, a device or a socket)";
    if (Same(output, jobFile)) return place + " is the job file itself";
    for (const OwnFile& own : ownFiles)
      if (Same(output, own.path)) return place + " is " + own.what;
    // Each file the job reads is compared once; the pages are read again only to name the op that reads it.
    const auto read =
        std::find_if(inputs.begin(), inputs.end(), [&](const fs::path& input) { return Same(output, input); });
    if (read != inputs.end()) {
      std::string named = place + " is a file the job reads (" + read->string() + ")";
      // The pages are read again only to name the first op that reads the file; the sink returns
      // false there to stop reading.
      pages([&](std::size_t i, JobPage& page) {
        const auto& ops = page.ops;
        for (std::size_t j = 0; j < ops.size(); ++j) {
          if (!ops[j].drawing) continue;
          for (const fs::path& input : ops[j].drawing->InputFiles())
            if (input == *read) {
              named = place + " is a file the job reads (pages[" + std::to_string(i) + "].ops[" +
                      std::to_string(j) + "], " + ops[j].op + ")";
              return false;
            }
        }
        return true;
      });
      return named;
    }
  }
  if (kq::IsMachineStateFile(stateRoot, output))
    return place + " is among the printer's state files in " + stateRoot.string();
  return std::nullopt;
}

}  // namespace

std::optional<std::string> OutputRefusal(const fs::path& output, JobStream& job, const fs::path& jobFile,
                                         const fs::path& stateRoot) {
  // The form for callers with no files of their own to protect.
  return OutputRefusal(output, job, jobFile, {}, stateRoot);
}

std::optional<std::string> OutputRefusal(const fs::path& output, JobStream& job, const fs::path& jobFile,
                                         const std::vector<OwnFile>& ownFiles, const fs::path& stateRoot) {
  return Refusal(output, job.Files().Read(), [&](const PageSink& sink) { job.Pages(sink); }, jobFile, ownFiles,
                 stateRoot);
}

std::optional<std::string> OutputRefusal(const fs::path& output, const std::vector<OwnFile>& ownFiles,
                                         const fs::path& stateRoot) {
  // Without a job there are no inputs, no pages to read and no job file to compare, so only own
  // files and the state root can refuse.
  return Refusal(output, {}, [](const PageSink&) {}, fs::path(), ownFiles, stateRoot);
}

}  // namespace kqprint
