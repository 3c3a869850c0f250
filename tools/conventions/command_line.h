// The command line of every kq program, read one way: long options ("--output PATH", "--output=PATH"), short ones
// ("-o PATH", "-oPATH", "-qy" for several flags), "--" ending the options, "-" as an operand for standard input
// where the program reads it, and -q/-v, -h/--help and --version everywhere. A mistake is said in one format,
// "PROGRAM: PROBLEM (PROGRAM --help lists the options)", with exit code 2.
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kqtools {

// How much of the simulated person's journal a program shows.
enum class Verbosity {
  Quiet,    // only the result line (and what went wrong)
  Normal,   // the questions and error boxes with their answers, and the program's own notes
  Verbose,  // the whole journal: every window, dialog and answer
};

struct Option {
  std::string name;        // "--output"
  char letter = 0;         // 'o' for "-o"; 0: none
  std::string value;       // the value's name in the help ("PATH"); empty: the option takes none
  std::string help;        // one line or more ("\n" between them)
  bool repeats = false;    // may be given more than once (each value kept in order)
  bool standardOutput = false;  // "-" as its value means standard output; else "-" is refused
};

struct Operand {
  std::string name;          // in the usage and in errors ("JOB.json")
  std::string what;          // what it is, in errors ("job file")
  bool optional = false;
  bool standardInput = false;  // "-" reads standard input; else "-" is refused
  bool many = false;           // any number of them (the last operand only)
};

struct Program {
  std::string name;                          // "kqword"
  std::vector<std::string> usage;            // the synopsis lines after the name
  std::string about;                         // what the program does, after the synopsis
  std::vector<Option> options;               // its own; -q, -v, -h and --version are added
  std::vector<Operand> operands;
  std::vector<std::pair<std::string, std::string>> excludes;  // options that contradict each other, by name
  std::string notes;                         // after the options: the exit codes and what else the help says
};

// One item of the command line, in its order: an option and its value, or an operand (`option` null).
struct Item {
  const Option* option = nullptr;
  std::string value;
};

class ParsedLine {
 public:
  bool Has(std::string_view name) const;
  // The option's value (the last one given), or nothing.
  std::optional<std::string> Value(std::string_view name) const;
  std::vector<std::string> Values(std::string_view name) const;
  const std::vector<std::string>& Operands() const { return operands_; }
  const std::vector<Item>& Items() const { return items_; }
  Verbosity verbosity = Verbosity::Normal;

 private:
  friend class CommandLine;
  std::vector<Item> items_;
  std::vector<std::string> operands_;
};

class CommandLine {
 public:
  explicit CommandLine(Program program);

  // Reads the arguments (without the program's name). Nothing when the program goes on with `line`; else the exit
  // code to end with: --help or --version answered on stdout (0), or a mistake said on `err` (2).
  std::optional<int> Parse(std::span<char* const> arguments, ParsedLine& line, std::ostream& out,
                           std::ostream& err) const;
  std::optional<int> Parse(int argc, char** argv, ParsedLine& line) const;

  std::string Help() const;
  // A mistake in the one format; the exit code for a bad command line.
  int Usage(std::ostream& err, const std::string& problem) const;
  const Program& Definition() const { return program_; }

 private:
  const Option* Find(std::string_view name) const;
  Program program_;
};

// The journal's note of the program: shown unless quiet (`verbose`: only with -v).
class Notes {
 public:
  Notes(std::string program, Verbosity verbosity, std::ostream& out)
      : program_(std::move(program)), verbosity_(verbosity), out_(out) {}
  void Say(const std::string& text) const;
  void Detail(const std::string& text) const;
  Verbosity Level() const { return verbosity_; }

 private:
  std::string program_;
  Verbosity verbosity_;
  std::ostream& out_;
};

// A warning when KQ_OPEN_HANDLER names a program that cannot be found or run (the shell's opens would then fail),
// else nothing.
std::optional<std::string> OpenHandlerWarning();

}  // namespace kqtools
