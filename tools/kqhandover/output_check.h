// The PDF of a conversion never goes over what the conversion reads: the block file, the job file and the files the
// job reads, nor over the state root's own files or what is not a plain file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kqhandover {

// Why the block's output path (a Windows path on the current machine) cannot take the PDF, or nothing when it
// can. Reads the job as the print tool does: kqprint::JobError when it is no job.
std::optional<std::string> OutputRefusal(std::u16string_view outputPath, const std::filesystem::path& blockFile,
                                         const std::filesystem::path& jobFile,
                                         const std::filesystem::path& stateRoot);

}  // namespace kqhandover
