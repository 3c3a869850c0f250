// The one command-line reader of the kq programs: each way of writing an option reads the same, and each mistake
// is refused in the one format with exit code 2.
#include <gtest/gtest.h>

#include <sstream>

#include "command_line.h"

namespace {

// Built once as a function-local static, so every test parses against the same description: a
// required JOB.json operand, -o/--output taking PATH, the flags -y/--yes and --no, a --script
// taking FILE that may be given more than once, and the pair --yes and --no that exclude each
// other.
const kqtools::CommandLine& Sample() {
  static const kqtools::CommandLine line(kqtools::Program{
      "kqsample",
      {"JOB.json [OPTIONS]"},
      "Prints a sample.",
      {{"--output", 'o', "PATH", "where the file goes"},
       {"--yes", 'y', "", "answer yes"},
       {"--no", 0, "", "answer no"},
       {"--script", 0, "FILE", "more words", true}},
      {{"JOB.json", "job file", false, true}, {"WORDS", "word", true, false, true}},
      {{"--yes", "--no"}},
      "Exit codes: 0 done.\n"});
  return line;
}

// One parse's result: end stays empty when the program should go on, and otherwise holds its exit
// code (0 for help and version, 2 for a mistake in these tests); out and err keep what was written
// to each stream.
struct Parsed {
  std::optional<int> end;
  kqtools::ParsedLine line;
  std::string out, err;
};

// The char pointers point into the by-value `arguments`, which lives until return, so they stay
// valid through the call; no program name is put first, because the reader takes the first element
// as an argument.
Parsed Parse(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  Parsed run;
  std::ostringstream out, err;
  run.end = Sample().Parse(argv, run.line, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// The cases show that only the first '=' splits a long option, "-yo" bundles a flag with a short
// option that takes the next word, a value may begin with a dash, "--" makes later dashed words
// operands, and a lone "-" is an operand.
TEST(CommandLine, EveryWayOfWritingAnOptionReadsTheSame) {
  const struct {
    std::vector<std::string> arguments;
    std::string output;
    std::vector<std::string> operands;
  } cases[] = {
      {{"job.json", "-o", "a.pdf"}, "a.pdf", {"job.json"}},
      {{"-o", "a.pdf", "job.json"}, "a.pdf", {"job.json"}},
      {{"job.json", "--output", "a.pdf"}, "a.pdf", {"job.json"}},
      {{"job.json", "--output=a.pdf"}, "a.pdf", {"job.json"}},
      {{"job.json", "--output=a=b.pdf"}, "a=b.pdf", {"job.json"}},
      {{"job.json", "-oa.pdf"}, "a.pdf", {"job.json"}},
      {{"job.json", "-yo", "a.pdf"}, "a.pdf", {"job.json"}},
      {{"job.json", "-o", "-starts-with-a-dash.pdf"}, "-starts-with-a-dash.pdf", {"job.json"}},
      {{"-o", "a.pdf", "--", "-job.json", "-v"}, "a.pdf", {"-job.json", "-v"}},
      {{"-", "-o", "a.pdf"}, "a.pdf", {"-"}},
  };
  for (const auto& c : cases) {
    const Parsed run = Parse(c.arguments);
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    // An empty end means the line was accepted; err is printed so a refusal shows its reason.
    EXPECT_FALSE(run.end) << run.err;
    EXPECT_EQ(run.line.Value("--output"), c.output);
    EXPECT_EQ(run.line.Operands(), c.operands);
  }
}

// -q and --verbose are not in Sample's list, so the reader adds them itself.
TEST(CommandLine, QuietVerboseAndRepeatedOptionsKeepTheirOrder) {
  EXPECT_EQ(Parse({"j", "-q"}).line.verbosity, kqtools::Verbosity::Quiet);
  EXPECT_EQ(Parse({"j", "--verbose"}).line.verbosity, kqtools::Verbosity::Verbose);
  EXPECT_EQ(Parse({"j"}).line.verbosity, kqtools::Verbosity::Normal);
  const Parsed run = Parse({"j", "--script", "a", "w1", "--script=b", "w2"});
  ASSERT_FALSE(run.end) << run.err;
  std::vector<std::string> order;
  // Items keep options and operands interleaved in command-line order; option items get an "s:"
  // prefix here so the expected list can tell the two apart.
  for (const kqtools::Item& item : run.line.Items()) order.push_back((item.option ? "s:" : "") + item.value);
  EXPECT_EQ(order, (std::vector<std::string>{"j", "s:a", "w1", "s:b", "w2"}));
}

// "-yx" names both the bad letter and its bundle; -o and --output are one option, so giving both
// counts as twice; "-" is refused both as an output and as a WORDS operand.
TEST(CommandLine, MistakesAreRefusedInOneFormat) {
  const struct {
    std::vector<std::string> arguments;
    std::string problem;
  } cases[] = {
      {{}, "no job file"},
      {{"j", "--bogus"}, "unknown option --bogus"},
      {{"j", "-x"}, "unknown option -x"},
      {{"j", "-yx"}, "unknown option -x in -yx"},
      {{"j", "-o"}, "-o needs PATH"},
      {{"j", "--output"}, "--output needs PATH"},
      {{"j", "--yes=1"}, "--yes takes no value"},
      {{"j", "-o", "a", "--output", "b"}, "--output is given twice"},
      {{"j", "-o", "-"}, "-o -: standard output is not written; name a file"},
      {{"j", "--no", "-y"}, "--no and -y exclude each other"},
      {{"j", "-qv"}, "-q and -v exclude each other"},
      {{"j", "w", "-"}, "WORDS: standard input (-) is not read; name a file"},
      {{""}, "an empty job file name"},
      {{"--version", "j"}, "--version takes no operands"},
  };
  for (const auto& c : cases) {
    const Parsed run = Parse(c.arguments);
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    EXPECT_EQ(run.end, 2);
    // Every refusal has the same frame, the program name, the problem and the pointer to --help,
    // on err alone.
    EXPECT_EQ(run.err, "kqsample: " + c.problem + " (kqsample --help lists the options)\n");
    EXPECT_EQ(run.out, "");
  }
}

TEST(CommandLine, HelpAndVersionAreAnsweredOnStandardOutput) {
  // Help wins over anything else but a word it cannot read.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--help"}, {"-h", "j", "--yes", "--no"}, {"j", "-qh"}}) {
    const Parsed run = Parse(arguments);
    EXPECT_EQ(run.end, 0);
    // rfind from position 0 tests that the usage line begins the output; "-qh" and "-h" beside
    // --yes --no still answer help with 0, so these checks give way to help.
    EXPECT_EQ(run.out.rfind("usage: kqsample JOB.json [OPTIONS]\n", 0), 0u) << run.out;
    // -q, -v and --version are listed although Sample never declares them.
    for (const char* line : {"  -o, --output PATH", "      --script FILE", "  -q, --quiet", "  -v, --verbose",
                             "      --version", "Exit codes: 0 done.\n"})
      EXPECT_NE(run.out.find(line), std::string::npos) << line;
    EXPECT_EQ(run.err, "");
  }
  // Version is one line on out, prefixed with the program name.
  const Parsed version = Parse({"--version"});
  EXPECT_EQ(version.end, 0);
  EXPECT_EQ(version.out, "kqsample: Kelvo Quenzar Printer Version 2.0.1.0823\n");
}

}  // namespace
