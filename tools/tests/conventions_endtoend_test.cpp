// The kq programs side by side, as a person who knows one of them tries the others: each answers --help and
// --version, refuses an unknown option and a "-" it cannot take with exit code 2, and kqview says why a file was
// not opened.
#include <sys/stat.h>

#include "endtoend_fixture.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

class Conventions : public EndToEndTest {
 protected:
  CommandResult Tool(const std::string& program, const std::string& arguments) const {
    return RunCommand("KQ_ROOT=" + Quote(machine->Root().string()) + " KQ_OPEN_HANDLER= " +
                      Quote((fs::path(KQ_BINARY_DIR) / "bin" / program).string()) + " " + arguments);
  }
};

TEST_F(Conventions, EveryProgramAnswersHelpAndVersionAndRefusesUnknownOptions) {
  for (const char* program :
       {"kqprint", "kqword", "kqview", "kqreader", "kqhandover", "kqbench", "kqprint_bench", "kqbrowsers"}) {
    SCOPED_TRACE(program);
    // Help on standard output alone, whatever stands beside it.
    const CommandResult help = Tool(program, "--help 2>/dev/null");
    EXPECT_EQ(help.status, 0) << help.output;
    EXPECT_EQ(help.output.rfind("usage: " + std::string(program), 0), 0u) << help.output;
    for (const char* line : {"Exit codes", "  -q, --quiet", "  -v, --verbose"})
      EXPECT_NE(help.output.find(line), std::string::npos) << line << "\n" << help.output;
    const CommandResult version = Tool(program, "--version");
    EXPECT_EQ(version.status, 0) << version.output;
    EXPECT_EQ(version.output, std::string(program) + ": Kelvo Quenzar Printer Version 2.0.1.0823\n");
    const CommandResult unknown = Tool(program, "--no-such-option x y");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.output, std::string(program) + ": unknown option --no-such-option (" + program +
                                  " --help lists the options)\n");
  }
}

// "-" is standard input where a program reads a file of its own (kqprint's and kqhandover's job); where a file
// goes to another program by its name it is a bad command line, said alike. An output of "-" is refused alike.
TEST_F(Conventions, StandardInputAndOutputAreReadOrRefusedAlike) {
  const struct {
    const char* program;
    std::string arguments;
    std::string message;
  } cases[] = {
      {"kqword", "-", "kqword: DOC.docx: standard input (-) is not read; name a file"},
      {"kqview", "-", "kqview: FILE: standard input (-) is not read; name a file"},
      {"kqreader", "-", "kqreader: FILE.pdf: standard input (-) is not read; name a file"},
      {"kqprint", "job.json -o -", "kqprint: -o -: standard output is not written; name a file"},
      {"kqword", "doc.docx --output -", "kqword: --output -: standard output is not written; name a file"},
      {"kqview", "f.pdf --png -", "kqview: --png -: standard output is not written; name a file"},
      {"kqhandover", "block.json job.json -o -", "kqhandover: -o -: standard output is not written; name a file"},
      {"kqprint_bench", "--text --images", "kqprint_bench: --text and --images exclude each other"},
  };
  for (const auto& c : cases) {
    const CommandResult run = Tool(c.program, c.arguments);
    EXPECT_EQ(run.status, 2) << c.program << " " << c.arguments << "\n" << run.output;
    EXPECT_EQ(run.output.rfind(c.message, 0), 0u) << run.output;
  }
}

// An open handler that names no program is said, not found out when a file does not open; a file that is no PDF
// is not uploaded.
TEST_F(Conventions, AMissingOpenHandlerIsSaidAndANonPdfIsNotUploaded) {
  const fs::path job = out / "job.json";
  std::ofstream(job) << R"({"document": "Handled", "settings": {"OpenFile": 0}, "pages": [{}]})";
  const std::string print = Quote((fs::path(KQ_BINARY_DIR) / "bin" / "kqprint").string()) + " " + Quote(job.string());
  for (const auto& [handler, warned] : {std::pair{"/nonexistent/opener", true}, {"no-such-opener-here", true},
                                        {"true", false}, {"", false}}) {
    SCOPED_TRACE(handler);
    const CommandResult run = RunCommand("KQ_ROOT=" + Quote(machine->Root().string()) + " KQ_OPEN_HANDLER=" +
                                         Quote(handler) + " " + print + " --yes -o " + Quote((out / "h.pdf").string()));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("kqprint: warning: KQ_OPEN_HANDLER names \"" + std::string(handler) + "\""),
              warned ? 0u : std::string::npos)
        << run.output;
  }
  const fs::path picture = out / "picture.pdf";
  std::ofstream(picture, std::ios::binary) << "\x89PNG\r\n\x1a\n";
  const CommandResult upload = Tool("kqreader", Quote(picture.string()));
  EXPECT_EQ(upload.status, 3) << upload.output;
  EXPECT_EQ(upload.output, "kqreader: cannot upload " + picture.string() + ": it is not a PDF (it does not begin with %PDF-)\n");
}

// The README's steps for the browsers, in a fresh home: the browser's folder is made when it is registered, so the
// plug-in setup copies into both.
TEST_F(Conventions, TheBrowsersStepsOfTheReadmeWorkInAFreshHome) {
  const fs::path home = machine->Root() / "home";
  const fs::path target = machine->Root() / "x";
  fs::create_directories(home);
  fs::create_directories(target);
  const std::string env = "HOME=" + Quote(home.string()) + " ";
  CommandResult run = Tool("kqbrowsers", "--firefox " + Quote((home / ".mozilla" / "plugins").string()) + " --opera " +
                                             Quote((machine->Root() / "opera-plugins").string()));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(fs::is_directory(home / ".mozilla" / "plugins"));
  run = RunCommand(env + "KQ_ROOT=" + Quote(machine->Root().string()) + " " +
                   Quote((fs::path(KQ_BINARY_DIR) / "bin" / "Haskarin").string()) + " -p " + Quote(target.string()));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(fs::exists(home / ".mozilla" / "plugins" / "npOrmel.dll")) << run.output;
  EXPECT_TRUE(fs::exists(machine->Root() / "opera-plugins" / "npOrmel.dll")) << run.output;
}

TEST_F(Conventions, KqviewSaysWhyAFileWasNotOpened) {
  const fs::path png = out / "picture.png";
  {
    // A PNG is no PDF: said once, in the tool's words, without the document server's own complaints.
    std::ofstream(png, std::ios::binary) << "\x89PNG\r\n\x1a\n rest of a picture";
  }
  const fs::path text = out / "notes.pdf";
  std::ofstream(text) << "plain text";
  const fs::path locked = out / "locked.pdf";
  std::ofstream(locked) << "%PDF-1.4\n";
  ::chmod(locked.c_str(), 0);
  const fs::path damaged = out / "damaged.pdf";
  std::ofstream(damaged) << "%PDF-1.4\nnothing more\n";
  const struct {
    fs::path file;
    std::string why;
  } cases[] = {
      {out / "missing.pdf", "no such file"},
      {out, "it is a folder"},
      {text, "it is not a PDF"},
      {png, "it is not a PDF"},
      {locked, "it cannot be read"},
      {damaged, "the document server cannot read it as a PDF"},
  };
  for (const auto& c : cases) {
    if (c.file == locked && ::geteuid() == 0) continue;  // root reads every file
    SCOPED_TRACE(c.file.string());
    const CommandResult run = Tool("kqview", Quote(c.file.string()));
    EXPECT_EQ(run.status, 3) << run.output;
    EXPECT_NE(run.output.find("OpenFile: FALSE"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("kqview: " + c.file.string() + " was not opened: " + c.why), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("error"), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace e2e
