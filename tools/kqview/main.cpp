// kqview FILE [--png OUT.png]: a container (a web page with the viewer control) opens FILE in the control and says
// what happened; with --png it writes what the control shows. The state root is KQ_ROOT (or the XDG default);
// what the screen shows goes to stderr. Exit 0 when the file was opened (and the picture written); the other exit
// codes are those of every kq program.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "container.h"
#include "command_line.h"
#include "screen_reporter.h"
#include "tool_conventions.h"
#include "win/machine.h"
#include "win/paths.h"
#include "win/simulated_user.h"

namespace {

const kqtools::CommandLine& Definition() {
  static const kqtools::CommandLine line(kqtools::Program{
      "kqview",
      {"FILE [--png OUT.png] [-q | -v]"},
      "Opens FILE (a PDF) in the viewer control of a web page and says what it shows.",
      {{"--png", 0, "OUT.png", "write the page the control shows to OUT.png"}},
      {{"FILE", "file"}},
      {},
      "Exit codes: 0 opened; 1 failed; 2 a bad command line; 3 FILE is missing, unreadable or not a PDF.\n"});
  return line;
}

// Why the control could not open the file, as far as the file itself tells.
std::string WhyNotOpened(const std::string& typed) {
  namespace fs = std::filesystem;
  const bool windows = typed.size() >= 2 && typed[1] == ':';
  std::optional<fs::path> host = windows ? kq::HostPathFromWindows(kq::WideFromUtf8(typed)) : fs::path(typed);
  std::error_code ec;
  if (!host || !fs::exists(*host, ec)) return "no such file";
  if (fs::is_directory(*host, ec)) return "it is a folder";
  std::ifstream in(*host, std::ios::binary);
  if (!in) return "it cannot be read (permission denied)";
  char head[5] = {};
  in.read(head, sizeof head);
  if (std::string_view(head, static_cast<std::size_t>(in.gcount())) != "%PDF-") return "it is not a PDF";
  return "the document server cannot read it as a PDF (it is damaged)";
}

}  // namespace

int main(int argc, char** argv) {
  kqtools::ParsedLine parsed;
  if (const auto end = Definition().Parse(argc, argv, parsed)) return *end;
  const std::string file = parsed.Operands().front();
  const std::string png = parsed.Value("--png").value_or("");

  auto machine = std::make_shared<kq::Machine>(kq::MachineConfig{kq::Machine::RootFromEnvironment()});
  kq::MachineScope scope(machine);
  kqprint::ScreenReporter reporter(machine->Service<kq::SimulatedUser>(), std::cerr, parsed.verbosity, false);

  kqview::Container container;
  if (!container.Failure().empty()) {
    std::cerr << "kqview: " << container.Failure() << "\n";
    return kqtools::kExitFailed;
  }
  const auto opened = container.OpenFile(kqview::WindowsPathOf(file));
  if (!opened) {
    std::cerr << "kqview: the control's OpenFile could not be called\n";
    return kqtools::kExitFailed;
  }
  std::cout << "OpenFile: " << (*opened ? "TRUE" : "FALSE") << "\n";
  if (const auto shown = container.ShownDocument(); shown && parsed.verbosity != kqtools::Verbosity::Quiet)
    std::cout << "shown: " << *shown << "\n";
  reporter.Stop();
  if (!*opened) {
    std::cerr << "kqview: " << file << " was not opened: " << WhyNotOpened(file) << "\n";
    return kqtools::kExitBadInput;
  }
  if (!png.empty()) {
    const auto dpi = container.WritePng(png);
    if (!dpi) {
      std::cerr << "kqview: the shown page could not be written to " << png << "\n";
      return kqtools::kExitFailed;
    }
    if (*dpi < 96)
      std::cerr << "kqview: the page has more than 100 million pixels at 96 dpi; it is drawn at " << *dpi
                << " dpi\n";
    std::cout << "picture: " << png << "\n";
  }
  return 0;
}
