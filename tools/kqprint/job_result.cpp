/*
 * Turns a print job's outcome and the journal of boxes and dialogs the simulated person answered
 * into an exit code and one line. That line says where the PDF went or why none was written. Judge
 * tries the cases in a fixed order: an interrupt, a written file, a destination that could not be
 * created, a driver error box, a failure before printing, a missing result, a refused replacement,
 * and last a cancelled Save As. The journal is searched from its end, so the latest matching entry
 * decides. SystemErrorText and HostPlace put Windows error codes and Windows paths into words and
 * host paths.
 */
#include "job_result.h"

#include <filesystem>
#include <optional>

#include "driver_screen.h"
#include "win/paths.h"
#include "win/user.h"

namespace kqprint {

namespace {

using Entry = kq::JournalEntry;

template <class Fits>
const Entry* Last(const std::vector<Entry>& journal, Fits fits) {
  // Walks from the last entry back, so the most recent fitting entry is returned; null when none
  // fits.
  for (auto it = journal.rbegin(); it != journal.rend(); ++it)
    if (fits(*it)) return &*it;
  return nullptr;
}

bool IsBox(const Entry& entry, kq::WStringView caption) {
  return entry.kind == Entry::Kind::MessageBox && entry.caption == caption;
}

// The sentences of a box before its first empty line, on one line.
std::string FirstParagraph(kq::WStringView text) {
  // With no empty line, find gives npos and substr takes the whole text.
  const auto end = text.find(u"\n\n");
  kq::WString paragraph(text.substr(0, end));
  // For example "Cannot write.\nDisk full.\n\nDetails" gives "Cannot write. Disk full.".
  for (auto& c : paragraph)
    if (c == u'\n') c = u' ';
  return kq::Utf8FromWide(paragraph);
}

// The entry point an error box names: "Error tag = "DrvEndDoc"".
std::string ErrorTag(kq::WStringView text) {
  constexpr kq::WStringView kTag = u"Error tag = \"";
  const auto start = text.find(kTag);
  if (start == kq::WStringView::npos) return {};
  const auto end = text.find(u'"', start + kTag.size());
  if (end == kq::WStringView::npos) return {};
  // The tag runs from just after the opening quote to the closing one; a text without the tag or
  // its closing quote gives an empty string, which Judge leaves out of its line.
  return kq::Utf8FromWide(text.substr(start + kTag.size(), end - start - kTag.size()));
}

// The part file beside a destination that the driver writes into first, when something is at its name while the
// destination itself is missing: what kept the document from being written.
std::optional<std::string> BlockedPartFile(const std::string& destination) {
  const std::filesystem::path path(destination);
  // For "out/report.pdf" the part file is "out/.~report.pdf.kqpart".
  const std::filesystem::path part = path.parent_path() / (".~" + path.filename().string() + ".kqpart");
  std::error_code ec;
  // symlink_status looks at the name itself, so a link at the destination, even a dangling one,
  // counts as something there and no part file is named.
  if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return std::nullopt;
  const auto status = std::filesystem::symlink_status(part, ec);
  if (!std::filesystem::exists(status)) return std::nullopt;
  return part.string();
}

// Error 0 adds nothing; any other code adds its words in parentheses, such as " (access is
// denied)".
std::string Because(DWORD error) { return error ? " (" + SystemErrorText(error) + ")" : std::string(); }

}  // namespace

std::string SystemErrorText(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return "the file or its folder does not exist";
    case ERROR_PATH_NOT_FOUND: return "the folder does not exist";
    case ERROR_ACCESS_DENIED: return "access is denied";
    case ERROR_SHARING_VIOLATION: return "the file is in use by another program";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return "the file already exists";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "there is not enough space on the disk";
    case ERROR_WRITE_FAULT: return "the device could not be written";
    case ERROR_FILE_TOO_LARGE: return "the file is too large";
    case ERROR_INVALID_NAME: return "the name is not a valid file name";
    case ERROR_BAD_FORMAT: return "the file is not in a format that can be read";
    case ERROR_CANTOPEN: return "the printer's state cannot be opened";
    case ERROR_CANTREAD: return "the printer's state cannot be read";
    case ERROR_CANTWRITE: return "the printer's state cannot be written";
    case ERROR_BADDB: return "the printer's state database is damaged";
    case ERROR_FILENAME_EXCED_RANGE: return "the name is too long";
    case ERROR_TOO_MANY_OPEN_FILES: return "too many files are open";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return "there is not enough memory";
    case ERROR_INVALID_PRINTER_NAME: return "there is no such printer";
    case ERROR_UNKNOWN_PRINTER_DRIVER: return "the printer's driver is not installed";
    case ERROR_MOD_NOT_FOUND: return "the driver's library cannot be loaded";
    case ERROR_PROC_NOT_FOUND: return "the driver's library lacks an entry point";
    case ERROR_INVALID_PARAMETER: return "a parameter is not valid";
    case ERROR_INVALID_HANDLE: return "a handle is not valid";
    case ERROR_BUSY: return "the device is busy";
    case ERROR_GEN_FAILURE: return "the device failed";
    // Any code without words of its own is given by its number.
    default: return "an unexpected system error, code " + std::to_string(error);
  }
}

std::string HostPlace(kq::WStringView windowsPath) {
  const kq::WString path(windowsPath);
  // A Windows path with no host counterpart is shown as it is, in UTF-8.
  if (auto host = kq::HostPathFromWindows(path)) return host->string();
  return kq::Utf8FromWide(path);
}

Verdict Judge(const PrintOutcome& outcome, const std::vector<kq::JournalEntry>& journal) {
  // An interrupt wins over every other case, and its own exit code is returned.
  if (outcome.interruptExitCode != 0)
    return {outcome.interruptExitCode, "no PDF was written: the job was interrupted; an earlier file was left as it was"};
  // A file name of "FALSE" marks a cancelled job, which is neither a written PDF nor a place to
  // name.
  const bool cancelled = outcome.fileName && *outcome.fileName == u"FALSE";
  if (outcome.printed && outcome.fileName && !cancelled)
    return {kExitWritten, "the PDF went to " + HostPlace(*outcome.fileName)};

  // An error box of the driver (one button; its questions have two) says what went wrong.
  const Entry* errorBox =
      Last(journal, [](const Entry& e) { return IsBox(e, kDriverCaption) && (e.style & MB_TYPEMASK) == MB_OK; });
  // The driver's question about trying another file marks a destination that could not be created.
  const Entry* tryAnother = Last(journal, [](const Entry& e) {
    return IsBox(e, kDriverCaption) && e.text.find(kTryAnotherFile) != kq::WString::npos;
  });
  if (!outcome.printed && tryAnother) {
    const Entry* chosen =
        Last(journal, [](const Entry& e) { return e.kind == Entry::Kind::SaveAs && e.answer == IDOK; });
    // The place is the last Save As answered with OK, else the default name, else a general
    // phrase.
    const std::string place = chosen               ? HostPlace(chosen->text)
                              : outcome.defaultName ? HostPlace(*outcome.defaultName)
                                                    : std::string("the file in the output folder");
    std::string because = outcome.error == ERROR_FILE_EXISTS
                              ? " (the file already exists; \"Overwrite\": true replaces it)"
                              : Because(outcome.error);
    // The part file is looked for only when a real path was named. When it exists and the error is
    // access denied or file exists, it replaces the reason, as what kept the document from being
    // written.
    if (const auto blocked = chosen || outcome.defaultName ? BlockedPartFile(place) : std::nullopt;
        blocked && (outcome.error == ERROR_ACCESS_DENIED || outcome.error == ERROR_FILE_EXISTS))
      because = " (" + *blocked + ", the file the printer writes the document into first, is in the way and cannot "
                "be removed)";
    return {kExitFailed, "no PDF was written: " + place + " could not be created" + because};
  }
  // Checked before the general failure so the driver's own words reach the line; "not complete" is
  // said only when the job printed and was not cancelled.
  if (errorBox) {
    const std::string tag = ErrorTag(errorBox->text);
    return {kExitFailed, std::string(cancelled || !outcome.printed ? "no PDF was written" : "the PDF is not complete") +
                             ": the printer reported an error" + (tag.empty() ? "" : " in " + tag) + ": \"" +
                             FirstParagraph(errorBox->text) + "\""};
  }
  // Without a box to quote, the job's own failure text and system error are the reason.
  if (!outcome.printed) return {kExitFailed, "no PDF was written: " + outcome.failure + Because(outcome.error)};

  // Cancelled: the person refused to replace a file, or cancelled the dialog; that leaves no file even where the
  // printer could not record the result.
  const Entry* refused =
      Last(journal, [](const Entry& e) { return IsBox(e, kConfirmSaveAsCaption) && e.answer == IDNO; });
  // Only the last Save As dialog counts: an earlier cancel followed by an OK is not a cancel.
  const Entry* saveAs = Last(journal, [](const Entry& e) { return e.kind == Entry::Kind::SaveAs; });
  const bool dialogCancelled = saveAs && saveAs->answer == IDCANCEL;
  // With no file name, no refusal and no cancel the result itself is missing; a resultError means
  // the printer failed while recording it.
  if (!outcome.fileName && !refused && !dialogCancelled) {
    if (outcome.resultError)
      return {kExitFailed, "the printer could not record where the PDF went" + Because(outcome.resultError)};
    return {kExitFailed, "no PDF was written: the printer recorded no result for the job"};
  }
  if (refused) {
    // The place is the text before " already exists": for "C:\out\a.pdf already exists." it is
    // that path, made a host path.
    const auto end = refused->text.find(u" already exists");
    const std::string place =
        end == kq::WString::npos ? std::string("the file") : HostPlace(refused->text.substr(0, end));
    return {kExitCancelled,
            "no PDF was written: " + place + " already exists and was not replaced (--yes replaces it)"};
  }
  // The file the job named (a hand-over block's, for one) could not be written, and the tool answers no to trying
  // another: the job failed rather than being cancelled by the person.
  if (tryAnother && !dialogCancelled)
    return {kExitFailed, "no PDF was written: the file the job names could not be written" + Because(outcome.error)};
  // Reached only when the job printed and either its file name is "FALSE" or the last Save As was
  // cancelled, with no refusal and no failed destination.
  return {kExitCancelled, "no PDF was written: the Save As dialog was cancelled"};
}

}  // namespace kqprint
