// kqprint: prints a job file to the virtual printer as a program would, and says where the PDF went.
//
//   kqprint [OPTIONS] JOB.json | -
//   kqprint --capabilities
//   kqprint --properties [ACTIONS] [--script FILE]
//
// The state root is KQ_ROOT (or the XDG default). What the screen shows goes to stderr; `kqprint --help` lists the
// options, the exit codes and the drawing ops.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "command_line.h"
#include "job_file.h"
#include "job_result.h"
#include "job_settings.h"
#include "op_table.h"
#include "output_path.h"
#include "print_job.h"
#include "printer_modes.h"
#include "printer_settings/printer_values.h"
#include "screen_reporter.h"
#include "win/interrupts.h"
#include "win/machine.h"
#include "win/simulated_user.h"
#include "win/spooler.h"
#include "win/user.h"

namespace {

// The parsed command line PrintJobFile works from: the job's source, the answers and output asked
// for, and how much the screen reporter says.
struct CommandLine {
  std::optional<std::string> jobFile;  // "-": standard input
  kqprint::PrintOptions options;
  kqprint::Verbosity verbosity = kqprint::Verbosity::Normal;
};

// Every error line starts with the program's name, and the code passes through so a caller can
// return it in one statement.
int Fail(int code, const std::string& problem) {
  std::cerr << "kqprint: " << problem << "\n";
  return code;
}

// The drawing ops and their fields, for the help.
std::string OpsHelp() {
  std::string text;
  for (const kqprint::OpKind& op : kqprint::AllOps()) {
    std::string fields;
    for (std::string_view field : op.fields) fields += (fields.empty() ? "" : ", ") + std::string(field);
    std::string name(op.name);
    // Names are padded by at least two spaces and to at least 22 characters, so fields line up
    // unless a name is longer than 20: a 20-character name becomes 22, a 25-character one 27.
    name.resize(std::max<std::size_t>(name.size() + 2, 22), ' ');
    // An op without fields shows "(none)".
    text += "  " + name + (fields.empty() ? "(none)" : fields) + "\n";
  }
  return text;
}

const kqtools::CommandLine& Definition() {
  // Built on first use and kept; the help text ends with the table of drawing ops.
  static const kqtools::CommandLine line(kqtools::Program{
      "kqprint",
      {"[OPTIONS] JOB.json    print a job file to the virtual printer",
       "[OPTIONS] -           read the job from standard input", "--list-settings", "--capabilities",
       "--properties [ACTIONS] [--script FILE]"},
      "",
      {
          {"--output", 'o', "PATH",
           "answer the Save As dialog with PATH (default naming is off for the job);\n"
           "-o - is refused: the driver writes the PDF into a file, never to standard output"},
          {"--cancel", 0, "", "cancel the Save As dialog (default naming is off for the job)"},
          {"--yes", 0, "", "answer Yes to the one question kqprint leaves open: \"Confirm Save As\", whether to\n"
                           "replace the existing file -o or the dialog names (a default name that exists is\n"
                           "replaced only with the setting \"Overwrite\": true)"},
          {"--no", 0, "", "answer No to it (the default: an existing file is kept); the printer's\n"
                          "\"Do you want to try another file?\" is always answered No"},
          {"--list-settings", 0, "", "list every setting a job may give, with its meaning, values and default"},
          {"--capabilities", 0, "", "list the printer's forms, resolutions, bins and other answers"},
          {"--properties", 0, "",
           "open the printer's preferences, act on them as a person (ACTIONS or --script FILE:\n"
           "page, click, type, pick, on, off, browse, read, apply, ok, cancel), print the settings"},
      },
      {{"JOB.json", "job file", true, true}},
      {{"--yes", "--no"}, {"--output", "--cancel"}, {"--version", "--list-settings"}},
      "-o and --cancel win over \"UseDefFileName\": the job shows the Save As dialog and takes the answer.\n"
      "Without them the PDF goes where the job's settings say: with \"UseDefFileName\" into \"Folder\",\n"
      "named after the document; otherwise the Save As dialog takes the name it proposes, in \"Folder\"\n"
      "or the current folder (a document whose name makes no file name is named after the job file).\n"
      "\n"
      "Exit codes: 0 a PDF was written; 1 the job failed; 2 a bad command line; 3 a bad job file;\n"
      "4 no PDF because the person cancelled Save As or did not replace a file.\n"
      "\n"
      "A job file: {\"document\": NAME, \"settings\": {NAME: VALUE, ...}, \"pages\": [{\"ops\": [OP, ...]}, ...]}\n"
      "Settings: kqprint --list-settings. Drawing ops, each {\"op\": NAME, FIELD: VALUE, ...}, with their fields:\n" +
          OpsHelp()});
  return line;
}

std::shared_ptr<kq::Machine> OpenMachine() {
  // Each mode opens a machine on the state root taken from the environment.
  return std::make_shared<kq::Machine>(kq::MachineConfig{kq::Machine::RootFromEnvironment()});
}

int ListSettingsMode() {
  auto machine = OpenMachine();
  kq::MachineScope scope(machine);
  // Installing the virtual printer first lets it be opened below; a failure is reported with its
  // system error in words.
  if (const DWORD r = kq::InstallVirtualPrinter(); r != ERROR_SUCCESS)
    return Fail(kqprint::kExitFailed, "the virtual printer cannot be installed (" + kqprint::SystemErrorText(r) + ")");
  HANDLE printer = nullptr;
  if (!OpenPrinterW(kq::kVirtualPrinterName, &printer, nullptr))
    return Fail(kqprint::kExitFailed,
                "the virtual printer cannot be opened (" + kqprint::SystemErrorText(GetLastError()) + ")");
  // The listing shows each setting's default as the driver builds it for this printer.
  DriverDevMode defaults{};
  BuildDefaultDevMode(&defaults, printer);
  std::cout << kqprint::ListSettings(printer, defaults);
  ClosePrinter(printer);
  return kqprint::kExitWritten;
}

// Reads the command line into `line`; the exit code when the program ends here (help, version, a mistake).
std::optional<int> Parse(int argc, char** argv, CommandLine& line, bool& listSettings) {
  kqtools::ParsedLine parsed;
  // Help, version and mistakes found by the definition end here with its exit code.
  if (auto end = Definition().Parse(argc, argv, parsed)) return end;
  const auto usage = [](const std::string& problem) { return Definition().Usage(std::cerr, problem); };
  listSettings = parsed.Has("--list-settings");
  // Only the first operand is taken as the job file.
  if (!parsed.Operands().empty()) line.jobFile = parsed.Operands().front();
  // --list-settings and a job file exclude each other, and one of the two is needed; usage prints
  // the problem and gives the exit code.
  if (listSettings && line.jobFile) return usage("--list-settings takes no job file");
  if (!listSettings && !line.jobFile) return usage("no job file");
  line.options.output = parsed.Value("--output");
  line.options.cancel = parsed.Has("--cancel");
  if (parsed.Has("--yes")) line.options.answer = IDYES;
  // --no is set after --yes, so it would win if both were present.
  if (parsed.Has("--no")) line.options.answer = IDNO;
  line.verbosity = parsed.verbosity;
  return std::nullopt;
}

int PrintJobFile(const CommandLine& line) {
  const bool fromInput = *line.jobFile == "-";
  const std::string source = fromInput ? "standard input" : *line.jobFile;
  // For "jobs/report.json" the untitled name is "report"; standard input and stems starting with a
  // dot, such as that of ".json", give none.
  kqprint::PrintOptions options = line.options;
  // A document whose title makes no file name is named after its job file.
  if (const std::string stem = std::filesystem::path(*line.jobFile).stem().string();
      !fromInput && !stem.empty() && stem[0] != '.')
    options.untitledName = stem;
  try {
    // The job is opened before the machine, so a job that cannot be opened ends before the
    // printer's state is touched.
    kqprint::JobStream job = fromInput
                                 ? kqprint::JobStream::OpenInput(std::cin, source, std::filesystem::current_path())
                                 : kqprint::JobStream::OpenFile(*line.jobFile);
    // A job with no pages is still printed; the warning tells that it comes out as one blank page.
    if (job.Head().pageCount == 0)
      std::cerr << "kqprint: warning: " << source << ": the job has no pages; the printer makes one blank page\n";

    // Quiet verbosity hides this warning.
    if (const auto warning = kqtools::OpenHandlerWarning(); warning && line.verbosity != kqprint::Verbosity::Quiet)
      std::cerr << "kqprint: " << *warning << "\n";
    auto machine = OpenMachine();
    kq::MachineScope scope(machine);
    // -o is checked before printing: a path that is a folder, not a plain file, the job file, a
    // file the job reads or a printer state file is refused with the bad-command-line code.
    if (options.output) {
      const std::filesystem::path jobFile = fromInput ? std::filesystem::path() : std::filesystem::path(*line.jobFile);
      if (auto refusal = kqprint::OutputRefusal(*options.output, job, jobFile, machine->Root()))
        return Fail(kqprint::kExitBadCommandLine, "-o: " + *refusal + "; no PDF was written");
    }
    kq::SimulatedUser& person = machine->Service<kq::SimulatedUser>();
    kqprint::PrintOutcome outcome;
    {
      // The reporter lives in this block, so it is gone before the verdict is printed; it is told
      // the terminal's width only when stderr is a terminal.
      const bool terminal = isatty(STDERR_FILENO) == 1;
      kqprint::ScreenReporter reporter(person, std::cerr, line.verbosity, terminal);
      if (terminal) reporter.SetWidth(kqprint::ScreenReporter::TerminalWidth(STDERR_FILENO));
      reporter.SetPages(job.Head().pageCount);
      try {
        outcome = kqprint::RunJob(
            job.Head(),
            [&](const kqprint::PageSink& sink) {
              // Each page is announced with its one-based number before the printer gets it, and
              // the sink's answer goes back to the job reader, so false stops the reading.
              job.Pages([&](std::size_t index, kqprint::JobPage& page) {
                reporter.PageStarted(index + 1);
                return sink(index, page);
              });
            },
            options);
      } catch (const kqprint::JobError& e) {
        reporter.Stop();
        // The settings' errors lack the place; the pages' already have it.
        const std::string what = e.what();
        // A message that already starts with the source, such as "job.json: pages[2]: ...", is
        // kept as it is.
        return Fail(kqprint::kExitBadJob, what.starts_with(source + ": ") ? what : source + ": " + what);
      }
    }
    // The journal holds the boxes and dialogs the simulated person answered; a written PDF's line
    // goes to stdout, any other to stderr.
    const kqprint::Verdict verdict = kqprint::Judge(outcome, person.Journal());
    (verdict.exitCode == kqprint::kExitWritten ? std::cout : std::cerr) << "kqprint: " << verdict.line << std::endl;
    return verdict.exitCode;
  } catch (const kqprint::JobError& e) {
    // Job errors outside the page run, such as opening the job, give the bad-job code; any other
    // exception gives the failed-job code.
    return Fail(kqprint::kExitBadJob, e.what());
  } catch (const std::exception& e) {
    return Fail(kqprint::kExitFailed, e.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Each page's bitmap and buffers are freed when the page ends and asked for again by the next: keep them in the
  // process rather than hand them back to the system and fault them in afresh, page after page.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  // Blocks up to 32 MiB come from the heap rather than their own mappings, and free heap is
  // trimmed back only past 128 MiB.
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  // The printer's own modes take their own arguments (the person's actions on the preferences), wherever the mode
  // is named among the options.
  for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
    // The scan stops at "--", so a mode named after it is an operand; the other arguments, without
    // the program name, go to the mode.
    const std::string_view arg = argv[i];
    if (arg != "--capabilities" && arg != "--properties") continue;
    std::vector<char*> rest(argv + 1, argv + argc);
    // For kqprint -v --properties ok, i is 2 and rest becomes -v ok.
    rest.erase(rest.begin() + (i - 1));
    return arg == "--capabilities" ? kqprint::CapabilitiesMode(rest) : kqprint::PropertiesMode(rest);
  }
  // Only the listing and printing modes record interrupts; the printer's own modes have returned
  // above without it.
  kq::RecordInterrupts();
  CommandLine line;
  bool listSettings = false;
  if (auto end = Parse(argc, argv, line, listSettings)) return *end;
  if (listSettings) return ListSettingsMode();
  return PrintJobFile(line);
}
