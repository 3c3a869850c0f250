/*
 * Turns a program's argument list into a ParsedLine, checked against the Program the constructor
 * was given plus four common options, and prints help, a version or a usage problem. Parse reads
 * the arguments in one pass into items (options with their values, and operands), then handles
 * --help, the pairs that exclude each other, --version, the verbosity and the operands in order.
 * It returns the exit code the program should end with, or nothing when the program should go on.
 * Notes prints a line to its stream according to the verbosity Parse settled, and
 * OpenHandlerWarning checks an environment variable for the tools that open finished files.
 */
#include "command_line.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "tool_conventions.h"

namespace kqtools {

namespace {

// Every program gets these after its own options, and --quiet and --verbose exclude each other.
const Option kQuiet{"--quiet", 'q', "", "show only the result line (and what went wrong)"};
const Option kVerbose{"--verbose", 'v', "", "show the whole journal: every window, dialog and answer"};
const Option kHelp{"--help", 'h', "", "show this help"};
const Option kVersion{"--version", 0, "", "show the version"};

// The option as the person wrote it, for messages: "-o" when given so, else "--output".
std::string Spelt(const Option& option, bool shortly) {
  // A letter is used only when the option was written short and has a letter at all; otherwise the
  // long name is used.
  return shortly && option.letter ? std::string("-") + option.letter : option.name;
}

}  // namespace

bool ParsedLine::Has(std::string_view name) const {
  return std::any_of(items_.begin(), items_.end(), [&](const Item& i) { return i.option && i.option->name == name; });
}

// The last occurrence wins. A flag that was given yields an empty string, and one that was not
// given yields nothing.
std::optional<std::string> ParsedLine::Value(std::string_view name) const {
  std::optional<std::string> value;
  for (const Item& item : items_)
    if (item.option && item.option->name == name) value = item.value;
  return value;
}

// Each occurrence is returned in the order given, for options marked repeats.
std::vector<std::string> ParsedLine::Values(std::string_view name) const {
  std::vector<std::string> values;
  for (const Item& item : items_)
    if (item.option && item.option->name == name) values.push_back(item.value);
  return values;
}

CommandLine::CommandLine(Program program) : program_(std::move(program)) {
  // Appending after the program's own options means Find meets the program's options first, so a
  // program option with the same name or letter takes precedence over a common one.
  for (const Option& common : {kQuiet, kVerbose, kHelp, kVersion}) program_.options.push_back(common);
  program_.excludes.emplace_back("--quiet", "--verbose");
}

const Option* CommandLine::Find(std::string_view name) const {
  for (const Option& option : program_.options) {
    if (option.name == name) return &option;
    // A two-character "-x" also matches by letter; the options are tried in order, with the name
    // checked before the letter.
    if (name.size() == 2 && name[0] == '-' && option.letter && name[1] == option.letter) return &option;
  }
  return nullptr;
}

int CommandLine::Usage(std::ostream& err, const std::string& problem) const {
  err << program_.name << ": " << problem << " (" << program_.name << " --help lists the options)\n";
  return kExitBadCommandLine;
}

std::optional<int> CommandLine::Parse(int argc, char** argv, ParsedLine& line) const {
  // argv[0] is skipped, and an argc of 0 gives an empty span rather than a negative size.
  return Parse(std::span<char* const>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)), line, std::cout,
               std::cerr);
}

std::optional<int> CommandLine::Parse(std::span<char* const> arguments, ParsedLine& line, std::ostream& out,
                                      std::ostream& err) const {
  // Resetting lets a ParsedLine be reused without keeping items from an earlier parse.
  line = ParsedLine{};
  // How each option was spelt first, for the messages.
  std::vector<std::pair<const Option*, bool>> spelt;
  // Only options that take a value are checked here: "-" is refused unless the option writes
  // standard output, and a second occurrence is refused unless the option repeats. Flags may be
  // given any number of times. Returns the problem text, or nothing when the item was recorded.
  const auto take = [&](const Option* option, bool shortly, std::string value) -> std::optional<std::string> {
    const std::string name = Spelt(*option, shortly);
    if (!option->value.empty()) {
      if (value == "-" && !option->standardOutput)
        return name + " -: standard output is not written; name a file";
      if (!option->repeats && line.Has(option->name)) return name + " is given twice";
    }
    if (std::none_of(spelt.begin(), spelt.end(), [&](const auto& s) { return s.first == option; }))
      spelt.emplace_back(option, shortly);
    line.items_.push_back({option, std::move(value)});
    return std::nullopt;
  };
  bool optionsEnd = false;
  std::optional<std::string> problem;
  for (std::size_t i = 0; i < arguments.size() && !problem; ++i) {
    const std::string arg = arguments[i];
    // After "--", and for a lone "-" or an empty argument, the argument is an operand even when it
    // looks like an option.
    if (optionsEnd || arg == "-" || arg.empty() || arg[0] != '-') {
      line.items_.push_back({nullptr, arg});
      line.operands_.push_back(arg);
    } else if (arg == "--") {
      optionsEnd = true;
    } else if (arg.starts_with("--")) {
      // The split is at the first '=', so "--output=a=b.pdf" gives "--output" the value "a=b.pdf".
      const auto equals = arg.find('=');
      const std::string name = arg.substr(0, equals);
      const Option* option = Find(name);
      if (!option) {
        problem = "unknown option " + name;
      } else if (option->value.empty()) {
        if (equals != std::string::npos)
          problem = name + " takes no value";
        else
          problem = take(option, false, {});
      } else if (equals != std::string::npos) {
        problem = take(option, false, arg.substr(equals + 1));
      } else if (i + 1 >= arguments.size()) {
        problem = name + " needs " + option->value;
      } else {
        // The next argument is taken whole even when it starts with '-': "--output -q" writes to a
        // file named "-q".
        problem = take(option, false, arguments[++i]);
      }
    } else {
      // Letters: flags one after another; a letter that takes a value takes the rest, or the next argument.
      for (std::size_t at = 1; at < arg.size() && !problem; ++at) {
        // For "-qo out.pdf", q is a flag and o takes the next argument; for "-oout.pdf", o takes
        // "out.pdf" and the break ends the cluster.
        const Option* option = Find(std::string("-") + arg[at]);
        if (!option) {
          // An unknown first letter names the whole argument; a later one is named inside its
          // cluster, e.g. "-x in -qx".
          problem = "unknown option " + (at == 1 ? arg : "-" + std::string(1, arg[at]) + " in " + arg);
        } else if (option->value.empty()) {
          problem = take(option, true, {});
        } else if (at + 1 < arg.size()) {
          problem = take(option, true, arg.substr(at + 1));
          break;
        } else if (i + 1 >= arguments.size()) {
          problem = Spelt(*option, true) + " needs " + option->value;
        } else {
          problem = take(option, true, arguments[++i]);
        }
      }
    }
  }
  // The loop stops at the first problem, so only that one is reported.
  if (problem) return Usage(err, *problem);
  // Help comes before the exclusion checks, so "--help --quiet --verbose" still prints help.
  if (line.Has("--help")) {
    out << Help();
    return kExitDone;
  }
  const auto spelling = [&](const std::string& name) {
    for (const auto& [option, shortly] : spelt)
      if (option->name == name) return Spelt(*option, shortly);
    return name;
  };
  for (const auto& pair : program_.excludes)
    if (const std::string &a = pair.first, &b = pair.second; line.Has(a) && line.Has(b)) {
      // In the order the person gave them.
      const auto first = std::find_if(spelt.begin(), spelt.end(), [&](const auto& s) {
        return s.first->name == a || s.first->name == b;
      });
      // spelt holds options in the order they were first given, and both a and b are in it, so
      // first is found and the message names them in the person's order.
      const bool aFirst = first->first->name == a;
      return Usage(err, spelling(aFirst ? a : b) + " and " + spelling(aFirst ? b : a) + " exclude each other");
    }
  if (line.Has("--version")) {
    if (!line.operands_.empty()) return Usage(err, "--version takes no operands");
    out << program_.name << ": " << kPdfProducer << "\n";
    return kExitDone;
  }
  // The exclusion above keeps --quiet and --verbose from both being present.
  line.verbosity = line.Has("--quiet")     ? Verbosity::Quiet
                   : line.Has("--verbose") ? Verbosity::Verbose
                                           : Verbosity::Normal;
  // The operands in their places.
  const std::vector<Operand>& wanted = program_.operands;
  for (std::size_t i = 0; i < line.operands_.size(); ++i) {
    const std::string& given = line.operands_[i];
    // Operands beyond the declared ones all go to the last declared operand when it takes many,
    // and otherwise have no place.
    const Operand* operand = i < wanted.size()                          ? &wanted[i]
                             : !wanted.empty() && wanted.back().many ? &wanted.back()
                                                                       : nullptr;
    if (!operand) {
      // With a single declared operand, the message names it, e.g. "one page count at a time".
      if (wanted.size() == 1) return Usage(err, "one " + wanted.front().what + " at a time");
      return Usage(err, "unexpected operand " + given);
    }
    if (given == "-" && !operand->standardInput)
      return Usage(err, operand->name + ": standard input (-) is not read; name a file");
    if (given.empty()) return Usage(err, "an empty " + operand->what + " name");
  }
  // Each declared operand that was not given must be optional, checked by its position.
  for (std::size_t i = line.operands_.size(); i < wanted.size(); ++i)
    if (!wanted[i].optional) return Usage(err, "no " + wanted[i].what);
  return std::nullopt;
}

std::string CommandLine::Help() const {
  std::string text;
  for (std::size_t i = 0; i < program_.usage.size(); ++i)
    text += std::string(i == 0 ? "usage: " : "       ") + program_.name + " " + program_.usage[i] + "\n";
  if (!program_.about.empty()) text += program_.about + "\n";
  text += "\nOptions:\n";
  for (const Option& option : program_.options) {
    std::string names = option.letter ? std::string("-") + option.letter + ", " : "    ";
    names += option.name;
    if (!option.value.empty()) names += " " + option.value;
    // Names are padded to at least 22 columns with always two spaces after, e.g. "-o, --output
    // OUT.pdf" (20 characters) becomes 22.
    names.resize(std::max<std::size_t>(names.size() + 2, 22), ' ');
    // Continuation lines stand under the first line's text.
    std::string help;
    // Help that breaks onto a new line is indented by 2 plus the padded width, so it lines up with
    // the text of the first line.
    for (const char c : option.help) help += c == '\n' ? "\n" + std::string(2 + names.size(), ' ') : std::string(1, c);
    text += "  " + names + help + "\n";
  }
  text += "  Options may come in any order, before or after the operands; \"--\" ends them.\n";
  if (!program_.notes.empty()) text += "\n" + program_.notes;
  if (!text.ends_with('\n')) text += "\n";
  return text;
}

std::optional<std::string> OpenHandlerWarning() {
  const char* handler = std::getenv("KQ_OPEN_HANDLER");
  // An unset or empty variable means no handler was asked for, so there is no warning.
  if (!handler || !*handler) return std::nullopt;
  const std::string program = handler;
  const auto runnable = [](const std::filesystem::path& file) {
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec) && ::access(file.c_str(), X_OK) == 0;
  };
  bool found = false;
  // A name with a slash is checked as a path; any other name is searched for in each PATH folder
  // in order, with an empty entry meaning the current folder.
  if (program.find('/') != std::string::npos) {
    found = runnable(program);
  } else if (const char* path = std::getenv("PATH")) {
    std::stringstream folders(path);
    for (std::string folder; !found && std::getline(folders, folder, ':');)
      found = runnable(std::filesystem::path(folder.empty() ? "." : folder) / program);
  }
  if (found) return std::nullopt;
  return "warning: KQ_OPEN_HANDLER names \"" + program +
         "\", which is no program that can be run here: a finished file the settings ask to open is not opened";
}

// One write a line: a program's screen reporter writes the journal to the same stream from another thread.
void Notes::Say(const std::string& text) const {
  // Say writes at the Normal and Verbose levels, and Detail only at Verbose.
  if (verbosity_ != Verbosity::Quiet) out_ << (program_ + ": " + text + "\n") << std::flush;
}

void Notes::Detail(const std::string& text) const {
  if (verbosity_ == Verbosity::Verbose) out_ << (program_ + ": " + text + "\n") << std::flush;
}

}  // namespace kqtools
