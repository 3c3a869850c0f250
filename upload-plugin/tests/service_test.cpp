/*
 * Checks the service helpers against fixed expectations: the exact command line for a path with
 * blanks, semicolons and ampersands, and the arguments the tool gets back from that line. It also
 * covers the host override, the result address's encoding and limits, reading the tool's error
 * number, and which page each kind of run leads to. ServiceSetting sets or clears the host
 * variable for one scope and puts the earlier value back afterwards, so tests that depend on the
 * host do not see one another's setting.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "sarnoth/service.h"
#include "win/processthreadsapi.h"

namespace {

// Sets the service's address for one test.
class ServiceSetting {
 public:
  explicit ServiceSetting(const char* value) {
    // The old value is copied before setenv can change what getenv points to.
    if (const char* old = std::getenv(sarnoth::kServiceSetting)) saved_ = old;
    // A null value clears the variable, so the built-in host is used.
    if (value)
      setenv(sarnoth::kServiceSetting, value, 1);
    else
      unsetenv(sarnoth::kServiceSetting);
  }
  ~ServiceSetting() {
    // Whatever was there before is put back, including the variable being absent.
    if (saved_)
      setenv(sarnoth::kServiceSetting, saved_->c_str(), 1);
    else
      unsetenv(sarnoth::kServiceSetting);
  }

 private:
  std::optional<std::string> saved_;
};

TEST(ToolCommandLine, GoldenForBlanksSemicolonsAndAmpersands) {
  // The variable is cleared so the expected address holds the built-in host.
  ServiceSetting setting(nullptr);
  const std::string tool = sarnoth::ToolPathBeside("Z:\\opt\\Kelvo Reader\\plug_ins\\libSarnoth.so");
  // Everything after the module's last backslash is replaced by the tool's relative path.
  EXPECT_EQ(tool, "Z:\\opt\\Kelvo Reader\\plug_ins\\curl\\curl.exe");
  const auto line = sarnoth::ToolCommandLine(tool, "Z:\\home\\ann\\My docs\\Q1; draft & notes.pdf",
                                             "Q1; draft & notes.pdf",
                                             sarnoth::ServiceAddress(true, "/uploadfromdesktop.asp"));
  ASSERT_TRUE(line);
  // Backslashes in the tool path stand before no quote and stay single. Inside the form field they
  // are doubled, and the field's own quotes appear as \".
  EXPECT_EQ(*line,
            R"("Z:\opt\Kelvo Reader\plug_ins\curl\curl.exe" --fail )"
            R"(--write-out "%{stderr}HTTP status %{http_code}\n" -F )"
            R"("file=@\"Z:\\home\\ann\\My docs\\Q1; draft & notes.pdf\";filename=\"Q1; draft & notes.pdf\"" )"
            R"("https://www.vendrel.com/uploadfromdesktop.asp")");
}

TEST(ToolCommandLine, TheToolReceivesTheFormFieldInItsQuotedForm) {
  struct Case {
    const char* path;
    const char* name;
    const char* field;  // what the tool gets as the argument after -F
  } const cases[] = {
      {"C:\\a b\\x.pdf", "x.pdf", R"(file=@"C:\\a b\\x.pdf";filename="x.pdf")"},
      {"C:\\q\\say \"hi\".pdf", "say \"hi\".pdf", R"(file=@"C:\\q\\say \"hi\".pdf";filename="say \"hi\".pdf")"},
      {"\\\\server\\share\\", "", R"(file=@"\\\\server\\share\\";filename="")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto line = sarnoth::ToolCommandLine("C:\\t\\curl\\curl.exe", c.path, c.name, "https://h/u");
    ASSERT_TRUE(line);
    const auto arguments = kq::SplitCommandLine(kq::WideFromUtf8(*line));
    // Seven arguments are expected: the tool path, --fail, --write-out, its format, -F, the form
    // field and the address.
    ASSERT_EQ(arguments.size(), 7u);
    EXPECT_EQ(kq::Utf8FromWide(arguments[0]), "C:\\t\\curl\\curl.exe");
    EXPECT_EQ(kq::Utf8FromWide(arguments[1]), "--fail");
    // After splitting, the \n is still a backslash and an n; turning it into a line break is left
    // to the tool.
    EXPECT_EQ(kq::Utf8FromWide(arguments[3]), "%{stderr}HTTP status %{http_code}\\n");
    EXPECT_EQ(kq::Utf8FromWide(arguments[4]), "-F");
    EXPECT_EQ(kq::Utf8FromWide(arguments[5]), c.field);
    EXPECT_EQ(kq::Utf8FromWide(arguments[6]), "https://h/u");
  }
  // A document path of kMaxCommandLine characters alone makes the quoted line too long, so no line
  // comes back.
  EXPECT_FALSE(sarnoth::ToolCommandLine("t", std::string(sarnoth::kMaxCommandLine, 'a'), "a", "u"));
}

TEST(ServiceAddresses, TheSettingPointsElsewhere) {
  {
    // The inner scope puts the cleared setting back before the override below is set.
    ServiceSetting setting(nullptr);
    EXPECT_EQ(sarnoth::ServiceAddress(false, "/help/help.asp"), "http://www.vendrel.com/help/help.asp");
    // Error pages are addressed with plain http.
    EXPECT_EQ(sarnoth::ErrorAddress(6), "http://www.vendrel.com/desktopprintererror.asp?errorcode=6");
  }
  // A host with a port is used exactly as written.
  ServiceSetting setting("127.0.0.1:8443");
  EXPECT_EQ(sarnoth::ServiceAddress(true, "/login.asp"), "https://127.0.0.1:8443/login.asp");
}

TEST(ResultAddress, AnswersAreEncodedAndOnlyFileNamesAreTaken) {
  const std::string page = "http://h/savefromdesktop.asp";
  EXPECT_EQ(sarnoth::ResultAddress(page, "abc", "report.pdf"),
            "http://h/savefromdesktop.asp?filename=abc&originalfilename=report.pdf");
  // A blank, &, =, / and % are encoded in both the answer and the display name, so neither can end
  // its parameter or add another one.
  EXPECT_EQ(sarnoth::ResultAddress(page, "a b&c=d/e%", "Q1; x&y.pdf"),
            "http://h/savefromdesktop.asp?filename=a%20b%26c%3Dd%2Fe%25&originalfilename=Q1%3B%20x%26y.pdf");
  // A byte above 0x7F becomes upper-case hex, while "-", ".", "_" and "~" stay as they are.
  EXPECT_EQ(sarnoth::PercentEncode("\xE9-._~"), "%E9-._~");
  // An empty answer, line breaks in any position, and one byte over kMaxAnswer are all refused;
  // exactly kMaxAnswer bytes is accepted in the check after the loop.
  for (const std::string& bad : {std::string(), std::string("a\nb"), std::string("abc\r\n"),
                                std::string(sarnoth::kMaxAnswer + 1, 'x')}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(sarnoth::ResultAddress(page, bad, "report.pdf"));
  }
  EXPECT_TRUE(sarnoth::ResultAddress(page, std::string(sarnoth::kMaxAnswer, 'x'), "report.pdf"));
}

TEST(ToolErrorCode, ReadsCurlsNumber) {
  EXPECT_EQ(sarnoth::ToolErrorCode("curl: (6) Could not resolve host: nowhere\n"), 6);
  // Progress output before the message is skipped.
  EXPECT_EQ(sarnoth::ToolErrorCode("  % Total    % Received\r  0 0\ncurl: (7) Failed to connect\n"), 7);
  // "curl:" with no number in parentheses gives 0, not nothing.
  EXPECT_EQ(sarnoth::ToolErrorCode("curl: something else"), 0);
  EXPECT_EQ(sarnoth::ToolErrorCode("no tool message"), std::nullopt);
}

// Only a complete answer of success that is a file name opens the result page; every other run says what went
// wrong by a number of the tool's.
TEST(PageAfterUpload, OnlyACompleteSuccessfulAnswerIsTheResult) {
  // A fixed host makes the error addresses predictable.
  ServiceSetting setting("svc");
  const std::string ok = "HTTP status 200\n";
  struct Case {
    const char* what;
    sarnoth::ToolRun run;
    int code;  // -1: the result page
  } const cases[] = {
      {"a stored name", {0, "abc", ok}, -1},
      {"201 is a success too", {0, "abc", "HTTP status 201\n"}, -1},
      {"cut off", {18, "partial", "curl: (18) transfer closed with 993 bytes remaining to read\nHTTP status 200\n"}, 18},
      {"the tool failed without saying why", {35, "", ""}, 35},
      {"a number the exit code contradicts", {0, "abc", "curl: (56) Failure when receiving data\n" + ok}, 56},
      {"a redirection with a page", {0, "<html>", "HTTP status 302\n"}, sarnoth::kAnswerNotSuccess},
      {"a server error the tool let through", {0, "<html>", "HTTP status 500\n"}, sarnoth::kAnswerNotSuccess},
      {"no status", {0, "abc", ""}, sarnoth::kAnswerNotSuccess},
      {"no answer at all", {0, "", "HTTP status 000\n"}, sarnoth::kAnswerNotSuccess},
      {"a status in the middle of a line is none", {0, "abc", "x HTTP status 200\n"}, sarnoth::kAnswerNotSuccess},
      {"longer than a name", {0, std::string(sarnoth::kMaxAnswer + 1, 'x'), ok}, sarnoth::kAnswerTooLarge},
      {"the longest name", {0, std::string(sarnoth::kMaxAnswer, 'x'), ok}, -1},
      {"empty", {0, "", ok}, sarnoth::kAnswerNotAName},
      {"two lines", {0, "a\nb", ok}, sarnoth::kAnswerNotAName},
  };
  // The cases follow the order in which PageAfterUpload decides. A reported number wins, even over
  // exit code 0; a nonzero exit code comes next; then any status outside 2xx, or a status that
  // does not start a line, gives kAnswerNotSuccess; then length; and last the file-name checks.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string page = sarnoth::PageAfterUpload("http://svc/r.asp", "d.pdf", c.run);
    // A result page is checked only by its prefix, since its encoding is covered in the
    // ResultAddress test.
    if (c.code < 0)
      EXPECT_EQ(page.rfind("http://svc/r.asp?filename=", 0), 0u) << page;
    else
      EXPECT_EQ(page, sarnoth::ErrorAddress(c.code));
  }
}

}  // namespace
