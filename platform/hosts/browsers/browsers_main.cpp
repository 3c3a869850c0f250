// kqbrowsers: installs browsers on the stand-in machine as far as the browser plug-in setup sees them, their
// plug-in folders in the registry, as the browsers' own setups leave them:
//
//   kqbrowsers                        lists the plug-in folders registered
//   kqbrowsers --firefox FOLDER       a Mozilla-family browser: value "Plugins" of HKEY_LOCAL_MACHINE
//                                     "SOFTWARE\Mozilla\Mozilla Firefox\Extensions"
//   kqbrowsers --opera FOLDER         Opera: HKEY_CURRENT_USER "Software\Opera Software", value "Plugin Path"
//   kqbrowsers --remove               takes both away
//
// A FOLDER is a POSIX path (a Z: path) or a Windows path; it is made when it does not exist, as a browser's setup
// makes its plug-in folder. The state root is KQ_ROOT (or the XDG default).
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "tool_conventions.h"
#include "win/machine.h"
#include "win/paths.h"
#include "win/registry.h"

namespace {

const kqtools::CommandLine& Definition() {
  static const kqtools::CommandLine line(kqtools::Program{
      "kqbrowsers",
      {"[--firefox FOLDER] [--opera FOLDER]", "--remove", ""},
      "Registers browsers' plug-in folders on the stand-in machine, as the browsers' own setups do, and makes\n"
      "the folders that do not exist yet (without options: lists them).",
      {
          {"--firefox", 0, "FOLDER", "a Mozilla-family browser's plug-in folder"},
          {"--opera", 0, "FOLDER", "Opera's plug-in folder"},
          {"--remove", 0, "", "forget both browsers (their folders stay)"},
      },
      {},
      {{"--remove", "--firefox"}, {"--remove", "--opera"}},
      "Exit codes: 0 done; 1 a folder could not be registered or made; 2 a bad command line.\n"});
  return line;
}

constexpr char kFirefoxKey[] = "SOFTWARE\\Mozilla\\Mozilla Firefox\\Extensions";
constexpr char kMozillaKey[] = "SOFTWARE\\Mozilla";
constexpr char kOperaKey[] = "Software\\Opera Software";

// The folder as the browsers' setups write it: a Windows path in the ANSI code page, with its zero.
bool SetFolder(HKEY root, const char* keyPath, const char* name, const std::string& typed) {
  bool exact = true;
  const std::string folder = kq::AnsiFromTyped(typed, &exact);
  if (!exact) {
    std::cerr << "kqbrowsers: " << typed << ": the machine's code page cannot hold this folder's name\n";
    return false;
  }
  // The browser's folder is there once the browser is installed.
  const std::optional<std::filesystem::path> host =
      typed.starts_with('/') ? std::optional<std::filesystem::path>(typed) : kq::HostPathFromWindows(kq::WideFromUtf8(typed));
  std::error_code ec;
  if (host && !std::filesystem::is_directory(*host, ec) && !std::filesystem::create_directories(*host, ec)) {
    std::cerr << "kqbrowsers: " << typed << ": the folder cannot be made (" << ec.message() << ")\n";
    return false;
  }
  HKEY key = nullptr;
  if (RegCreateKeyExA(root, keyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const bool set = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                                  static_cast<DWORD>(folder.size() + 1)) == ERROR_SUCCESS;
  RegCloseKey(key);
  if (set) std::cout << "kqbrowsers: " << name << " = " << folder << "\n";
  return set;
}

void Show(HKEY root, const char* keyPath, const char* name, const char* browser) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  std::vector<char> data(1024, '\0');
  DWORD size = static_cast<DWORD>(data.size() - 1);
  if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &size) == ERROR_SUCCESS)
    std::cout << browser << ": " << data.data() << "\n";
  RegCloseKey(key);
}

}  // namespace

int main(int argc, char** argv) {
  kqtools::ParsedLine parsed;
  if (const auto end = Definition().Parse(argc, argv, parsed)) return *end;
  auto machine = std::make_shared<kq::Machine>(kq::MachineConfig{kq::Machine::RootFromEnvironment()});
  kq::MachineScope scope(machine);
  if (parsed.Items().empty() || (!parsed.Has("--firefox") && !parsed.Has("--opera") && !parsed.Has("--remove"))) {
    Show(HKEY_LOCAL_MACHINE, kFirefoxKey, "Plugins", "firefox");
    Show(HKEY_CURRENT_USER, kOperaKey, "Plugin Path", "opera");
    return kqtools::kExitDone;
  }
  bool ok = true;
  for (const kqtools::Item& item : parsed.Items()) {
    if (!item.option) continue;
    if (item.option->name == "--remove") {
      RegDeleteTreeW(HKEY_LOCAL_MACHINE, kq::WideFromUtf8(kMozillaKey).c_str());
      RegDeleteTreeW(HKEY_CURRENT_USER, kq::WideFromUtf8(kOperaKey).c_str());
    } else if (item.option->name == "--firefox") {
      ok = SetFolder(HKEY_LOCAL_MACHINE, kFirefoxKey, "Plugins", item.value) && ok;
    } else if (item.option->name == "--opera") {
      ok = SetFolder(HKEY_CURRENT_USER, kOperaKey, "Plugin Path", item.value) && ok;
    }
  }
  return ok ? kqtools::kExitDone : kqtools::kExitFailed;
}
