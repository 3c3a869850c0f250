// kqword: a person in the word processor. Registers the add-in on first use as an installer would, starts the word
// processor (which loads the add-in), opens the document, clicks "Convert to PDF", answers the dialogs as told and
// says where the PDF went. What the person sees goes to stderr.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "recorded_result.h"
#include "screen_reporter.h"
#include "tool_conventions.h"
#include "win/com_support.h"
#include "win/interrupts.h"
#include "win/libloaderapi.h"
#include "win/machine.h"
#include "win/paths.h"
#include "win/registry.h"
#include "win/simulated_user.h"
#include "win/spooler.h"
#include "win/user.h"
#include "wordproc/word_processor.h"

namespace {

namespace fs = std::filesystem;

// Built once on first call; in the two pairs after the operand list, --yes and --no are
// alternatives, as are --output and --cancel, matching the brackets of the usage line.
const kqtools::CommandLine& Definition() {
  static const kqtools::CommandLine line(kqtools::Program{
      "kqword",
      {"DOC.docx [-o PATH | --cancel] [--yes | --no] [-q | -v]"},
      "Opens DOC.docx in the word processor and clicks \"Convert to PDF\".",
      {
          {"--output", 'o', "PATH",
           "the name given in the Save As dialog (default: DOC.pdf beside the document); its\n"
           "folder must exist; -o - is refused: the PDF is written into a file"},
          {"--cancel", 0, "", "cancel the Save As dialog"},
          {"--yes", 0, "",
           "answer OK or Yes to the add-in's questions: saving a document not saved, converting\n"
           "without links (comments or revisions) or without tags (protection), trying another\n"
           "file after one could not be written, and \"Confirm Save As\" (replacing an existing PDF)"},
          {"--no", 0, "", "answer Cancel or No to them (unanswered, each question takes its default button)"},
      },
      {{"DOC.docx", "document"}},
      {{"--yes", "--no"}, {"--output", "--cancel"}},
      "Exit codes: 0 a PDF was made; 1 failed (the folder of -o does not exist, ...); 2 a bad command line;\n"
      "3 DOC.docx is missing or no document; 4 no PDF because the person cancelled (the Save As dialog,\n"
      "one of the add-in's questions, a file kept).\n"});
  return line;
}

// The caption of the add-in's message boxes; the first two answer rules and PersonCancelled match
// on it.
constexpr WCHAR kCaption[] = u"Kelvo Quenzar Zedarod";
// The add-in counts as registered only when this class key and the add-in key below both exist.
constexpr WCHAR kAddinClassKey[] = u"CLSID\\{2B76D1FD-6E29-4370-9D55-D8F1738AF8CE}\\InprocServer32";
constexpr WCHAR kAddinKey[] = u"Software\\Microsoft\\Office\\Word\\Addins\\DoveCap.Dovecap";

// Returns the status so that callers can write return Fail(...); the default is the failed exit
// code.
int Fail(const std::string& message, int status = kqtools::kExitFailed) {
  std::cerr << "kqword: " << message << "\n";
  return status;
}

// Opens the key read-only and closes it at once; any error counts as no key.
bool KeyExists(HKEY root, const WCHAR* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// The add-in's library beside this program's, registered through its own DllRegisterServer.
bool RegisterAddin(std::string& problem, const kqtools::Notes& notes) {
  // If either key is missing, DllRegisterServer runs again.
  if (KeyExists(HKEY_CLASSES_ROOT, kAddinClassKey) && KeyExists(HKEY_LOCAL_MACHINE, kAddinKey)) return true;
  // For example, <build>/bin/kqword gives <build>/lib/libdovecap.so.
  const fs::path library = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "lib" / "libdovecap.so";
  const HMODULE module = LoadLibraryW(kq::WindowsPathFromPosix(library.string()).c_str());
  if (!module) {
    problem = "the add-in " + library.string() + " cannot be loaded";
    return false;
  }
  auto* registerServer = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer"));
  // A missing export is treated as E_FAIL, so it gives the same message as a failed registration.
  const HRESULT hr = registerServer ? registerServer() : E_FAIL;
  FreeLibrary(module);
  if (FAILED(hr)) {
    problem = "the add-in could not be registered";
    return false;
  }
  notes.Say("registered the add-in " + library.string());
  return true;
}

// Why the word processor could not open the document, in this tool's words: its message without the call's name,
// the error code and the file's name, which the tool's line gives.
std::string OpenFailure(const std::string& what, const std::string& document) {
  // For example, "... could not be opened: /d/x.docx is not a document" becomes "it is not a
  // document", and ".../d/x.docx: bad header" becomes "bad header"; a " failed (0x" part is cut
  // off at its last occurrence.
  std::string reason = what;
  constexpr std::string_view kOpened = "The document could not be opened: ";
  if (const auto at = reason.find(kOpened); at != std::string::npos) reason = reason.substr(at + kOpened.size());
  if (const auto code = reason.rfind(" failed (0x"); code != std::string::npos) reason.resize(code);
  if (reason.starts_with(document + ": ")) reason = reason.substr(document.size() + 2);
  else if (reason.starts_with(document + " ")) reason = "it" + reason.substr(document.size());
  return reason;
}

kq::ComPtr<IDispatch> FindButton(IDispatch* app) {
  // Walks CommandBars, then the "PDF Printer" bar, then its Controls; the controls are numbered
  // from 1 to Count.
  const auto bars = kq::GetProperty(app, u"CommandBars").ToDispatch();
  const auto bar = kq::CallMethod(bars.Get(), u"Item", {kq::Variant(u"PDF Printer")}).ToDispatch();
  const auto controls = kq::GetProperty(bar.Get(), u"Controls").ToDispatch();
  const INT count = kq::GetProperty(controls.Get(), u"Count").ToInt();
  for (INT i = 1; i <= count; ++i) {
    auto control = kq::CallMethod(controls.Get(), u"Item", {kq::Variant(i)}).ToDispatch();
    // The caption must match exactly; the first match wins, and nullptr means no control matched.
    if (kq::GetProperty(control.Get(), u"Caption").ToText() == u"Convert to PDF") return control;
  }
  return nullptr;
}

// Whether the person stopped the conversion: cancelled the Save As dialog or said Cancel or No to one of the
// add-in's questions (a No to trying another file is a file that could not be written, not a cancel).
bool PersonCancelled(const std::vector<kq::JournalEntry>& journal) {
  for (const auto& entry : journal) {
    if (entry.kind == kq::JournalEntry::Kind::SaveAs && entry.answer == IDCANCEL) return true;
    // A Cancel or No counts only when it comes from a box with the add-in's caption, and never
    // when the box asks about trying another file; any cancelled Save As anywhere in the journal
    // counts.
    if (entry.kind == kq::JournalEntry::Kind::MessageBox && entry.caption == kCaption &&
        (entry.answer == IDCANCEL || entry.answer == IDNO) &&
        entry.text.find(u"try another file") == kq::WString::npos)
      return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  kqtools::ParsedLine parsed;
  if (const auto end = Definition().Parse(argc, argv, parsed)) return *end;
  const kqtools::Notes notes("kqword", parsed.verbosity, std::cerr);
  const fs::path document = fs::absolute(parsed.Operands().front());
  const std::optional<fs::path> given =
      parsed.Value("--output") ? std::optional<fs::path>(fs::absolute(*parsed.Value("--output"))) : std::nullopt;
  const bool cancel = parsed.Has("--cancel");
  const bool yes = parsed.Has("--yes");
  const bool answered = yes || parsed.Has("--no");
  std::error_code ec;
  if (!fs::exists(document, ec))
    return Fail("cannot open " + document.string() + ": no such file", kqtools::kExitBadInput);
  if (!fs::is_regular_file(document, ec))
    return Fail("cannot open " + document.string() + ": it is not a file", kqtools::kExitBadInput);
  // The default swaps the extension: report.docx gives report.pdf, and a name without an
  // extension, such as notes, gives notes.pdf.
  const fs::path output = given.value_or(fs::path(document).replace_extension(".pdf"));
  // The person names a file in a folder that exists; the Save As dialog makes none.
  if (given && !fs::is_directory(output.parent_path(), ec))
    return Fail("no PDF was made: " + output.string() + " could not be created (the folder does not exist)");

  // Started before the machine and the word processor exist, so that InterruptExitCode at the end
  // sees interrupts from the whole run.
  kq::RecordInterrupts();
  if (const auto warning = kqtools::OpenHandlerWarning()) notes.Say(*warning);
  auto machine = std::make_shared<kq::Machine>(kq::MachineConfig{kq::Machine::RootFromEnvironment()});
  kq::MachineScope scope(machine);
  auto& person = machine->Service<kq::SimulatedUser>();
  if (kq::InstallVirtualPrinter() != ERROR_SUCCESS) return Fail("the virtual printer could not be installed");
  std::string problem;
  if (!RegisterAddin(problem, notes)) return Fail(problem);

  // The person's answers, given before anything is asked.
  if (answered) {
    // The rules are set before the word processor starts, so they are in place when the add-in
    // asks; --yes maps to Yes or OK, and --no maps to No or Cancel.
    person.AlwaysAnswerMessageBox(yes ? IDYES : IDNO, {kCaption, u"Do you want to try another file?"});
    person.AlwaysAnswerMessageBox(yes ? IDOK : IDCANCEL, {kCaption, u"Do you wish"});
    person.AlwaysAnswerMessageBox(yes ? IDYES : IDNO, {u"Confirm Save As", u"Do you want to replace it?"});
  }
  if (cancel) {
    person.CancelSaveAs();
  } else {
    // The Save As dialog receives the output path in Windows form.
    person.AnswerSaveAs(kq::WindowsPathFromPosix(output.string()));
  }

  auto program = kq::wordproc::WordProcessor::Start();
  if (!program) return Fail("the word processor could not start");
  // Stays "failed" unless a branch below sets done, bad input or cancelled.
  int status = kqtools::kExitFailed;
  kq::ComPtr<IDispatch> app;
  {
    // The reporter lives only in this block, so it is gone before Quit is called.
    const bool terminal = isatty(STDERR_FILENO) == 1;
    kqprint::ScreenReporter reporter(person, std::cerr, parsed.verbosity, terminal);
    if (terminal) reporter.SetWidth(kqprint::ScreenReporter::TerminalWidth(STDERR_FILENO));
    try {
      app = program->NewApplication();
      const auto documents = kq::GetProperty(app.Get(), u"Documents").ToDispatch();
      try {
        kq::CallMethod(documents.Get(), u"Open", {kq::Variant(kq::WindowsPathFromPosix(document.string()))});
      } catch (const std::exception& error) {
        reporter.Stop();
        // The status is set before rethrowing, so the outer catch does not print a second message.
        Fail("cannot open " + document.string() + ": " + OpenFailure(error.what(), document.string()));
        status = kqtools::kExitBadInput;
        throw;
      }
      // The printer is read before and after the click to notice whether the conversion changed
      // it.
      const auto printer = kq::GetProperty(app.Get(), u"ActivePrinter").ToText();
      const auto button = FindButton(app.Get());
      if (!button) throw std::runtime_error("the word processor shows no \"Convert to PDF\" button");
      notes.Detail("clicking \"Convert to PDF\"");
      // What the driver recorded for this conversion's job says where the PDF went.
      std::optional<kq::WString> recorded;
      {
        // The lock is held over clearing, clicking and reading, so ReadResult sees what this
        // Execute recorded and not a result left from an earlier run.
        kqtools::ResultLock lock(machine->Root());
        kqtools::ForgetResult();
        kq::CallMethod(button.Get(), u"Execute");
        recorded = kqtools::ReadResult();
      }
      const auto after = kq::GetProperty(app.Get(), u"ActivePrinter").ToText();
      if (after != printer)
        notes.Say("the active printer was " + kq::Utf8FromWide(printer) + " and is now " + kq::Utf8FromWide(after));
      reporter.Stop();
      std::optional<fs::path> written;
      // A recorded "FALSE" means no file; otherwise the Windows path is mapped back to a host
      // path, which may not exist.
      if (recorded && *recorded != u"FALSE") written = kq::HostPathFromWindows(*recorded);
      // A PDF counts as made only when the recorded path is a regular file with more than zero
      // bytes.
      if (written && fs::is_regular_file(*written, ec) && fs::file_size(*written, ec) > 0) {
        std::cout << written->string() << "\n";
        notes.Say("the PDF is " + written->string());
        status = kqtools::kExitDone;
      } else {
        // With no PDF, the journal decides between cancelled (4) and failed, which leaves the
        // status at 1.
        const bool cancelled = PersonCancelled(person.Journal());
        std::cerr << "kqword: no PDF was made" << (cancelled ? " (the person cancelled)" : "") << "\n";
        if (cancelled) status = kqtools::kExitCancelled;
      }
    } catch (const std::exception& error) {
      reporter.Stop();
      if (status != kqtools::kExitBadInput) Fail(error.what());
    }
  }
  // Quit is tried even after a failure, and only a ComError from it is swallowed.
  if (app) {
    try {
      kq::CallMethod(app.Get(), u"Quit");
    } catch (const kq::ComError&) {
      // Quitting a program that failed: nothing more to say.
    }
  }
  // An interrupt replaces every status except done with the interrupt's own exit code.
  if (const int interrupted = kq::InterruptExitCode(); interrupted != 0 && status != kqtools::kExitDone)
    status = Fail("interrupted: no PDF was made; an earlier file was left as it was", interrupted);
  return status;
}
