// kqprint --properties: the printer's preferences as a program's Print dialog opens them (the document property
// sheet), the simulated person's actions on them, and the settings that result, by their printer-value names.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>

#include "command_line.h"
#include "job_settings.h"
#include "tool_conventions.h"
#include "printer_modes.h"
#include "printer_settings/printer_values.h"
#include "win/machine.h"
#include "win/paths.h"
#include "win/registry.h"
#include "win/sheet_person.h"
#include "win/simulated_user.h"
#include "win/spooler_ui.h"
#include "win/user.h"

namespace kqprint {

namespace {

using Kind = kq::SheetAction::Kind;

struct Verb {
  const char* word;
  Kind kind;
  int operands;  // the control (or page), then the text or item
};
constexpr Verb kVerbs[] = {
    {"page", Kind::Visit, 1},  {"click", Kind::Click, 1},     {"type", Kind::Type, 2}, {"pick", Kind::Pick, 2},
    {"check", Kind::Check, 2}, {"uncheck", Kind::Uncheck, 2}, {"on", Kind::Check, 1},  {"off", Kind::Uncheck, 1},
    {"read", Kind::Read, 1},   {"apply", Kind::Apply, 0},     {"ok", Kind::Ok, 0},     {"cancel", Kind::Cancel, 0},
};

// A POSIX path a person hands in names a Z: path; a Windows path stays as it is.
kq::WString FolderPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return kq::WindowsPathFromPosix(path);
  return kq::WideFromUtf8(path);
}

// A word of the actions and where it was written: "FILE:LINE" of a script, empty on the command line.
struct Word {
  std::string text;
  std::string place;
};

// A mistake in the actions: on the command line exit code 2, in a script file 3 (a bad input file).
struct ActionError : std::runtime_error {
  ActionError(const Word& word, const std::string& what)
      : std::runtime_error(word.place.empty() ? what : word.place + ": " + what), inScript(!word.place.empty()) {}
  bool inScript;
};

// The words of the actions, read into the person's script. "browse PATH" answers the folder browser with PATH
// ("-" cancels it) and clicks Browse. An action's operands stand on its own line in a script.
void Script(const std::vector<Word>& words, kq::SheetPerson& person) {
  std::vector<kq::SheetAction> actions;
  const auto operand = [&](std::size_t i, const Word& verb) { return i < words.size() && words[i].place == verb.place; };
  for (std::size_t i = 0; i < words.size();) {
    const Word& word = words[i++];
    if (word.text == "browse") {
      if (!operand(i, word)) throw ActionError(word, "browse needs a folder (or - to cancel)");
      if (words[i].text == "-")
        person.CancelFolderBrowser();
      else
        person.AnswerFolderBrowser(FolderPath(words[i].text));
      ++i;
      actions.push_back({Kind::Click, u"Browse", {}});
      continue;
    }
    const Verb* verb = nullptr;
    for (const Verb& v : kVerbs) {
      if (word.text == v.word) verb = &v;
    }
    if (!verb) throw ActionError(word, "unknown action \"" + word.text + "\"");
    for (int k = 0; k < verb->operands; ++k)
      if (!operand(i + static_cast<std::size_t>(k), word))
        throw ActionError(word, "\"" + word.text + "\" needs " + std::to_string(verb->operands) + " operand(s)");
    kq::SheetAction action{verb->kind, {}, {}};
    if (verb->operands >= 1) action.target = kq::WideFromUtf8(words[i++].text);
    if (verb->operands >= 2) action.text = kq::WideFromUtf8(words[i++].text);
    actions.push_back(std::move(action));
  }
  person.Script(std::move(actions));
}

// A script file that cannot be read: exit code 3.
struct ScriptUnreadable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A script file: the same words, one action a line, blanks between words, "..." around a word with blanks, and
// blank lines and lines beginning with # left out.
std::vector<Word> ReadScript(const std::string& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) throw ScriptUnreadable(file + ": no such script file");
  if (std::filesystem::is_directory(file, ec)) throw ScriptUnreadable(file + ": a folder, not a script file");
  std::ifstream in(file);
  if (!in) throw ScriptUnreadable(file + ": the script cannot be read (permission denied)");
  std::vector<Word> words;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string place = file + ":" + std::to_string(number);
    std::size_t at = line.find_first_not_of(" \t\r");
    if (at == std::string::npos || line[at] == '#') continue;
    while (at < line.size()) {
      if (line[at] == ' ' || line[at] == '\t' || line[at] == '\r') {
        ++at;
        continue;
      }
      std::string word;
      if (line[at] == '"') {
        const auto end = line.find('"', at + 1);
        if (end == std::string::npos) throw ActionError({{}, place}, "a quoted word does not end");
        word = line.substr(at + 1, end - at - 1);
        at = end + 1;
      } else {
        const auto end = line.find_first_of(" \t\r", at);
        word = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? line.size() : end;
      }
      words.push_back({std::move(word), place});
    }
  }
  if (in.bad()) throw ScriptUnreadable(file + ": the script cannot be read");
  return words;
}

// Each value by its name, as a job gives it and --list-settings shows it ("landscape (2)", "true").
void PrintSettings(const DriverDevMode& record, HANDLE printer) {
  for (const SavedPrinterValue& value : ValuesToSave(record)) {
    const auto setting = std::find_if(JobSettings().begin(), JobSettings().end(), [&](const Setting& s) {
      return kq::EqualsIgnoreAsciiCase(s.valueName, value.name);
    });
    std::string shown;
    if (setting != JobSettings().end()) {
      shown = ValueText(*setting, record, printer);
    } else if (value.type == REG_DWORD) {
      DWORD number = 0;
      std::memcpy(&number, value.data.data(), sizeof number);
      shown = std::to_string(static_cast<LONG>(number));
    } else {
      kq::WString text(value.data.size() / sizeof(WCHAR), u'\0');
      if (!text.empty()) std::memcpy(text.data(), value.data.data(), text.size() * sizeof(WCHAR));
      shown = "\"" + kq::Utf8FromWide(text) + "\"";
    }
    std::cout << "  " << kq::Utf8FromWide(value.name) << " = " << shown << "\n";
  }
}

}  // namespace

int PropertiesMode(std::span<char* const> arguments) {
  static const kqtools::CommandLine definition(kqtools::Program{
      "kqprint",
      {"--properties [ACTIONS] [--script FILE]"},
      "Opens the printer's preferences, does the ACTIONS as a person would and prints the settings.",
      {{"--script", 0, "FILE", "read actions from FILE, one a line (# comments, blank lines)", true}},
      {{"ACTIONS", "action", true, true, true}},
      {},
      "Exit codes: 0 done; 1 an action could not be done (nothing is saved); 2 a bad command line or\n"
      "action; 3 a script file that is missing, unreadable or holds a bad action (FILE:LINE says where).\n"});
  kqtools::ParsedLine parsed;
  if (auto end = definition.Parse(arguments, parsed, std::cout, std::cerr)) return *end;
  auto machine = std::make_shared<kq::Machine>(kq::MachineConfig{kq::Machine::RootFromEnvironment()});
  kq::MachineScope scope(machine);
  kq::SimulatedUser& screen = machine->Service<kq::SimulatedUser>();
  // What the person does and reads is what this mode shows: the whole journal, unless quiet.
  screen.WriteJournalToStderr(parsed.verbosity != kqtools::Verbosity::Quiet);
  // A person who cannot do what they came to do keeps none of it.
  machine->Service<kq::SheetPerson>().CancelWhenStuck(true);
  try {
    std::vector<Word> words;
    for (const kqtools::Item& item : parsed.Items()) {
      if (!item.option) {
        words.push_back({item.value, {}});
      } else if (item.option->name == "--script") {
        const auto scripted = ReadScript(item.value);
        words.insert(words.end(), scripted.begin(), scripted.end());
      }
    }
    Script(words, machine->Service<kq::SheetPerson>());
  } catch (const ScriptUnreadable& e) {
    std::cerr << "kqprint: " << e.what() << "\n";
    return kqtools::kExitBadInput;
  } catch (const ActionError& e) {
    std::cerr << "kqprint: " << e.what() << "\n";
    return e.inScript ? kqtools::kExitBadInput : kqtools::kExitBadCommandLine;
  }
  if (DWORD r = kq::InstallVirtualPrinter(); r != ERROR_SUCCESS) {
    std::cerr << "kqprint: the virtual printer cannot be installed (error " << r << ")\n";
    return 1;
  }
  HANDLE printer = nullptr;
  if (!OpenPrinterW(kq::kVirtualPrinterName, &printer, nullptr)) {
    std::cerr << "kqprint: the printer cannot be opened (error " << GetLastError() << ")\n";
    return 1;
  }
  DriverDevMode record{};
  const LONG answer = DocumentPropertiesW(nullptr, printer, nullptr, &record.dm, nullptr, DM_IN_PROMPT | DM_OUT_BUFFER);
  const DWORD error = GetLastError();
  if (answer < 0) {
    ClosePrinter(printer);
    std::cerr << "kqprint: the printer's preferences cannot be shown (error " << error << ")\n";
    return 1;
  }
  int failed = 0;
  for (const auto& entry : screen.Journal()) failed += entry.line.find("person could not") != std::string::npos;
  const std::size_t left = machine->Service<kq::SheetPerson>().ActionsLeft();
  std::cout << "kqprint: the preferences were closed with " << (answer == IDOK ? "OK" : "Cancel") << "\n";
  std::cout << "settings:\n";
  PrintSettings(record, printer);
  ClosePrinter(printer);
  if (failed || left) {
    std::cerr << "kqprint: " << failed << " action(s) could not be done";
    if (left) std::cerr << ", " << left << " were not done";
    if (answer != IDOK) std::cerr << "; nothing was saved";
    std::cerr << "\n";
    return 1;
  }
  return 0;
}

}  // namespace kqprint
