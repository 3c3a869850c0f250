// kqhandover: plays the word-processor add-in's side of a conversion for tests and people. It starts the add-in's
// progress dialog, publishes a hand-over block made from a small JSON description, prints a job with the print tool
// while it holds the block, and closes it; the driver claims the block and writes the outline, named destinations
// and links into the PDF at the block's output path.
//
//   kqhandover BLOCK.json JOB.json [kqprint options]
//
// -o PATH puts the file at PATH instead of the block's "output"; --cancel is refused, since the add-in's job shows
// no Save As dialog. A place that names the block file, the job file or a file the job reads is refused as the
// print tool refuses its -o (exit 2).
// The print tool is build/bin/kqprint beside this program, run as a child process with JOB.json and the options.
// What the add-in's dialog is told (status texts and positions) and what the screen shows go to stderr. The exit
// status is the print tool's when it failed, else 0 when the print job claimed the block and 1 when it did not.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "block_file.h"
#include "output_check.h"
#include "dovecap/convert_status.h"
#include "handover/handover_block.h"
#include "command_line.h"
#include "screen_reporter.h"
#include "tool_conventions.h"
#include "win/commctrl.h"
#include "win/handleapi.h"
#include "win/machine.h"
#include "win/memoryapi.h"
#include "win/paths.h"
#include "win/simulated_user.h"
#include "win/synchapi.h"
#include "win/user.h"

extern char** environ;

namespace {

const kqtools::CommandLine& Definition() {
  static const kqtools::CommandLine line(kqtools::Program{
      "kqhandover",
      {"BLOCK.json JOB.json [-o PATH] [--yes | --no] [-q | -v]"},
      "Publishes the hand-over block BLOCK.json describes and prints JOB.json (- reads it from standard\n"
      "input) with kqprint while it holds it; the driver writes the PDF at the block's \"output\" path\n"
      "without asking.",
      {
          {"--output", 'o', "PATH",
           "write the PDF at PATH instead of the block's \"output\" (its folder must exist; -o - is refused)"},
          {"--cancel", 0, "", "refused: the add-in's job shows no Save As dialog to cancel"},
          {"--yes", 0, "", "passed to kqprint: answer Yes to \"Confirm Save As\" (replace an existing file)"},
          {"--no", 0, "", "passed to kqprint: answer No to it"},
      },
      {{"BLOCK.json", "block file"}, {"JOB.json", "job file", false, true}},
      {{"--yes", "--no"}},
      "-q and -v are passed to kqprint too.\n"
      "Exit codes: 0 the PDF was written with the block; 1 failed, or the job did not take the block; 2 a bad\n"
      "command line; 3 a bad block or job file; 4 the person cancelled (kqprint's own codes pass through).\n"});
  return line;
}

constexpr DWORD kDialogWaitMs = 5000;

int Fail(const std::string& problem, int status = kqtools::kExitFailed) {
  std::cerr << "kqhandover: " << problem << "\n";
  return status;
}

// The dialog's controls, watched: each status text and position they are given is reported.
WNDPROC gLabelProc = nullptr;
WNDPROC gBarProc = nullptr;
const kqtools::Notes* gNotes = nullptr;

LRESULT WatchLabel(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETTEXT && lParam)
    gNotes->Say("status \"" + kq::Utf8FromWide(reinterpret_cast<LPCWSTR>(lParam)) + "\"");
  return CallWindowProcW(gLabelProc, window, message, wParam, lParam);
}

LRESULT WatchBar(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == PBM_SETPOS) gNotes->Say("position " + std::to_string(wParam));
  return CallWindowProcW(gBarProc, window, message, wParam, lParam);
}

void Watch(HWND dialog) {
  if (const HWND label = GetDlgItem(dialog, IDC_CONVERT_TEXT))
    gLabelProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(label, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WatchLabel)));
  if (const HWND bar = GetDlgItem(dialog, IDC_CONVERT_BAR))
    gBarProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WatchBar)));
}

// Publishes the block as the add-in does: a mapping as long as the buffer, holding all of it; the handle stays open.
HANDLE Publish(const handover::BlockWriter& block, std::string& problem) {
  const HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                            static_cast<DWORD>(block.Size()), handover::kSharedMemoryName);
  if (!mapping) {
    problem = "the shared memory could not be made (error " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mapping);
    problem = "another conversion holds a hand-over block";
    return nullptr;
  }
  void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
  if (!view) {
    CloseHandle(mapping);
    problem = "the shared memory could not be mapped";
    return nullptr;
  }
  std::memcpy(view, block.Data(), block.Size());
  UnmapViewOfFile(view);
  return mapping;
}

bool Claimed(HANDLE mapping) {
  const auto* view = static_cast<const std::byte*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  if (!view) return false;
  std::uint32_t flag = 0;
  std::memcpy(&flag, view + handover::kTakenFlagOffset, sizeof flag);
  UnmapViewOfFile(view);
  return flag != 0;
}

// Runs the print tool beside this program and waits for it; its exit status, or -1 when it could not run.
int RunPrintTool(const std::vector<std::string>& arguments) {
  const auto tool = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kqprint";
  std::vector<std::string> args = {tool.string()};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
  kqtools::ParsedLine parsed;
  if (const auto end = Definition().Parse(argc, argv, parsed)) return *end;
  if (parsed.Has("--cancel"))
    return Definition().Usage(std::cerr, "--cancel: the add-in's job shows no Save As dialog to cancel");
  const std::string blockFile = parsed.Operands()[0];
  const std::optional<std::string> output = parsed.Value("--output");
  // The print tool's options, but for the file's place, which is the block's.
  std::vector<std::string> printArguments = {parsed.Operands()[1]};
  for (const char* passed : {"--yes", "--no", "--quiet", "--verbose"})
    if (parsed.Has(passed)) printArguments.emplace_back(passed);
  const kqtools::Notes notes("kqhandover", parsed.verbosity, std::cerr);
  gNotes = &notes;
  auto machine = std::make_shared<kq::Machine>(kq::MachineConfig{kq::Machine::RootFromEnvironment()});
  kq::MachineScope scope(machine);
  handover::BlockWriter block;
  try {
    handover::Content content = kqhandover::ReadBlockFile(blockFile);
    if (output) content.outputPath = kqhandover::OutputPath(*output);
    if (const auto refusal =
            kqhandover::OutputRefusal(content.outputPath, blockFile, parsed.Operands()[1], machine->Root()))
      return Fail(std::string(output ? "-o: " : "the block's \"output\": ") + *refusal + "; no PDF was written",
                  kqtools::kExitBadCommandLine);
    // The add-in names a file in a folder that exists; none is made for it.
    if (const auto host = kq::HostPathFromWindows(content.outputPath); host && !host->parent_path().empty()) {
      std::error_code ec;
      if (!std::filesystem::is_directory(host->parent_path(), ec))
        return Fail("no PDF was written: " + host->string() + " could not be created (the folder does not exist)");
    }
    if (!block.Start()) return Fail("no memory for the block");
    handover::WriteContent(block, content);
  } catch (const std::exception& error) {
    return Fail(error.what(), kqtools::kExitBadInput);
  }

  kqprint::ScreenReporter reporter(machine->Service<kq::SimulatedUser>(), std::cerr, parsed.verbosity, false);

  const HANDLE dialogThread = StartConvertStatus();
  if (const HWND dialog = WaitForConvertStatus(kDialogWaitMs)) Watch(dialog);

  std::string problem;
  const HANDLE mapping = Publish(block, problem);
  block.Release();
  int status = kqtools::kExitFailed;
  if (!mapping) {
    Fail(problem);
  } else {
    const int printed = RunPrintTool(printArguments);
    const bool claimed = Claimed(mapping);
    CloseHandle(mapping);
    if (printed < 0) {
      Fail("the print tool could not be started");
    } else if (printed != 0) {
      status = printed;
    } else if (!claimed) {
      Fail("the print job did not take the hand-over block");
    } else {
      notes.Say("the print job took the hand-over block");
      status = kqtools::kExitDone;
    }
  }
  // The driver ends the dialog at the document's end; the add-in ends it in any case once the print-out returns.
  bool ended = false;
  for (int i = 0; i < 200 && !ended; ++i) {
    ended = CurrentConvertStatus() == nullptr;
    if (!ended) Sleep(10);
  }
  notes.Say(ended ? "the progress dialog has ended" : "the progress dialog was still open when the print-out returned");
  EndConvertStatus();
  if (dialogThread) {
    WaitForSingleObject(dialogThread, kDialogWaitMs);
    CloseHandle(dialogThread);
  }
  return status;
}
