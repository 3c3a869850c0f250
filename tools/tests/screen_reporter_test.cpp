/*
 * Tests kqprint::ScreenReporter, which watches the simulated person's screen and writes what it
 * sees to a stream. On a terminal it redraws the progress window's status text and bar as one
 * line, starting with a carriage return and ending with an erase-to-end escape. Elsewhere it
 * writes only journal lines, as the verbosity asks. SharedText collects the reporter thread's
 * output under a mutex so a test can poll it while writing goes on. The fixture builds a temporary
 * machine and a progress window whose children carry the driver's text and bar ids.
 */
#include "screen_reporter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <sstream>
#include <thread>

#include "driver_screen.h"
#include "win/commctrl.h"
#include "win/machine.h"
#include "win/user.h"

namespace {

// A stream the reporter's thread writes while the test reads it.
class SharedText : public std::streambuf {
 public:
  // Returns a copy taken under the lock, so the caller never reads the string while the reporter's
  // thread appends to it.
  std::string Text() const {
    std::lock_guard lock(mutex_);
    return text_;
  }
  // Waits (bounded) until the text holds `part`.
  bool WaitFor(const std::string& part) const {
    // 500 polls of 10 ms give up after about five seconds, so a line that never appears fails the
    // test instead of hanging it.
    for (int i = 0; i < 500; ++i) {
      if (Text().find(part) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 protected:
  int_type overflow(int_type c) override {
    // EOF carries no character, so it reports success without appending anything.
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    std::lock_guard lock(mutex_);
    text_ += static_cast<char>(c);
    return c;
  }
  // Bulk writes take the same lock as overflow, so Text sees each chunk either whole or not at
  // all.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::lock_guard lock(mutex_);
    text_.append(s, static_cast<std::size_t>(n));
    return n;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

class ScreenReporterTest : public ::testing::Test {
 protected:
  // A window as the printer's progress window shows itself: its caption, status line and bar.
  void ShowProgressWindow() {
    window_ = CreateWindowExW(0, u"STATIC", kqprint::kDriverCaption, WS_POPUP | WS_VISIBLE, 0, 0, 300, 60, nullptr,
                              nullptr, nullptr, nullptr);
    text_ = CreateWindowExW(0, u"STATIC", u"Printing page 3", WS_CHILD | WS_VISIBLE, 5, 3, 200, 8, window_,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kqprint::kProgressTextId)), nullptr, nullptr);
    bar_ = CreateWindowExW(0, PROGRESS_CLASSW, u"", WS_CHILD | WS_VISIBLE, 5, 13, 200, 6, window_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(kqprint::kProgressBarId)), nullptr, nullptr);
    ASSERT_TRUE(window_ && text_ && bar_);
    // The bar is drawn 20 cells wide, so 10% fills 2 cells, as the line checked below expects.
    SendMessageW(bar_, PBM_SETPOS, 10, 0);
  }

  // Members are built in declaration order: the scope needs the machine, and person_ needs the
  // machine's services.
  kq::TemporaryMachine machine_;
  kq::MachineScope scope_{machine_.Get()};
  kq::SimulatedUser& person_ = machine_->Service<kq::SimulatedUser>();
  HWND window_ = nullptr, text_ = nullptr, bar_ = nullptr;
};

TEST_F(ScreenReporterTest, OnATerminalTheProgressWindowIsOneUpdatingLine) {
  ShowProgressWindow();
  EXPECT_EQ(kqprint::ScreenReporter::ProgressLine(person_), "Printing page 3  [##                  ] 10%");

  SharedText shared;
  std::ostream out(&shared);
  // The last argument says the stream is a terminal; the reporter draws from its own thread, so
  // the test waits instead of reading at once.
  kqprint::ScreenReporter reporter(person_, out, kqprint::Verbosity::Normal, true);
  ASSERT_TRUE(shared.WaitFor("\rPrinting page 3  [##                  ] 10%\x1b[K")) << shared.Text();
  SetWindowTextW(text_, u"Printing page 4");
  // 15% of 20 cells is 3 cells, shown as "###".
  SendMessageW(bar_, PBM_SETPOS, 15, 0);
  ASSERT_TRUE(shared.WaitFor("\rPrinting page 4  [###                 ] 15%\x1b[K")) << shared.Text();

  // A question clears the line before it is shown; the end clears the line.
  MessageBoxW(nullptr, u"Do you want to try another file?", kqprint::kDriverCaption, MB_YESNO);
  reporter.Stop();
  const std::string text = shared.Text();
  const auto question = text.find("\r\x1b[Kjournal: message box \"Kelvo Quenzar Zedarod\"");
  EXPECT_NE(question, std::string::npos) << text;
  // Whatever was drawn after it is gone at the end.
  const bool cleared = text.ends_with("\n") || text.ends_with("\r\x1b[K");
  EXPECT_TRUE(cleared) << text;
  EXPECT_EQ(text.find("window shown"), std::string::npos) << "the default shows questions only:\n" << text;
}

// A line wider than the terminal wraps, and a carriage return cannot take a wrapped line back: the line is cut to
// one column less than the terminal has, counting characters, not bytes. The tool adds the page of the job's total.
TEST_F(ScreenReporterTest, TheProgressLineFitsTheTerminalAndCountsThePages) {
  // Fit keeps at most columns minus one characters, and a width of 0 sets no limit. So 16 columns
  // keep all 15 characters, 15 columns keep 14, and 1 keeps none. "État écrit" at 6 columns keeps
  // 5 characters, though É takes two bytes.
  const struct {
    std::string line;
    std::size_t columns;
    std::string fitted;
  } cases[] = {
      {"Printing page 3", 0, "Printing page 3"},
      {"Printing page 3", 16, "Printing page 3"},
      {"Printing page 3", 15, "Printing page "},
      {"Printing page 3", 1, ""},
      {"\u00C9tat \u00E9crit", 6, "\u00C9tat "},
  };
  for (const auto& c : cases) EXPECT_EQ(kqprint::ScreenReporter::Fit(c.line, c.columns), c.fitted) << c.columns;

  ShowProgressWindow();
  SharedText shared;
  std::ostream out(&shared);
  kqprint::ScreenReporter reporter(person_, out, kqprint::Verbosity::Normal, true);
  // With the page count set, the line gains "page 3 of 12". At width 30 it is cut to 29
  // characters: the 16-character text, two spaces, "[" and 10 cells of the bar.
  reporter.SetPages(12);
  reporter.PageStarted(3);
  reporter.SetWidth(30);
  SetWindowTextW(text_, u"Printing page 3 ");
  ASSERT_TRUE(shared.WaitFor("\rPrinting page 3   [##        \x1b[K")) << shared.Text();
  // Width 0 lifts the cut, so the whole line with the page count appears; 20% fills 4 cells.
  reporter.SetWidth(0);
  SendMessageW(bar_, PBM_SETPOS, 20, 0);
  ASSERT_TRUE(shared.WaitFor("\rPrinting page 3   [####                ] 20%  page 3 of 12\x1b[K")) << shared.Text();
  reporter.Stop();
}

TEST_F(ScreenReporterTest, ElsewhereNoProgressAndTheJournalAsTheVerbosityAsks) {
  const struct {
    kqprint::Verbosity verbosity;
    bool windows;
    bool questions;
  } cases[] = {
      {kqprint::Verbosity::Quiet, false, false},
      {kqprint::Verbosity::Normal, false, true},
      {kqprint::Verbosity::Verbose, true, true},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    {
      // The reporter lives only inside this block, so it has stopped before the test reads the
      // stream.
      kqprint::ScreenReporter reporter(person_, out, c.verbosity, false);
      ShowProgressWindow();
      MessageBoxW(nullptr, u"Replace?", u"Confirm Save As", MB_YESNO);
      DestroyWindow(window_);
    }
    const std::string text = out.str();
    EXPECT_EQ(text.find("Printing page"), std::string::npos) << text;
    EXPECT_EQ(text.find("journal: window shown: \"Kelvo Quenzar Zedarod\"") != std::string::npos, c.windows) << text;
    EXPECT_EQ(text.find("journal: message box \"Confirm Save As\"") != std::string::npos, c.questions) << text;
  }
}

}  // namespace
