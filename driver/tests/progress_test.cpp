/*
 * Tests how a print job reports progress: the bar position for each ended page, the driver's own
 * dialog built from the module's template on a thread the writer starts, and the order of messages
 * when the writer reports to a dialog that lives outside it. The DriverTest fixture supplies a
 * simulated person and machine. Window and thread counts are taken at setup, and each test checks
 * that its dialog window and thread are gone after ResetJob, CloseJob or the writer's destruction.
 * LoggingDialog stands in for an outside dialog, recording the texts, positions and end message it
 * receives, under a mutex, from another thread.
 */
#include <mutex>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "pdf/doc_writer.h"
#include "pdf/progress_protocol.h"
#include "telodrv/progress_dialog.h"
#include "win/commctrl.h"
#include "win/dialog_templates.h"
#include "win/synchapi.h"

namespace {

using drvtest::DriverTest;
using drvtest::kBound;
using Kind = kq::JournalEntry::Kind;

// The longest wait, in milliseconds, for any thread or event here, so a dialog that hangs fails
// the test instead of stalling it.
constexpr DWORD kBoundMs = 5000;

kq::WString PageText(int page) { return kq::FormatWideString(u"Printing page %d", page); }

// The bar's positions a job sends for its pages, then the end's 100.
std::vector<int> SentPositions(int pages, bool addinJob, std::int32_t totalPages) {
  std::vector<int> sent;
  for (int ended = 0; ended < pages; ++ended) {
    // Only positions that IsShownProgressPosition accepts are collected, because the test below
    // expects the writer to skip the others, such as 0 for an own job's first page.
    const int position = ProgressPosition(ended, addinJob, totalPages);
    if (IsShownProgressPosition(position)) sent.push_back(position);
  }
  // FinishProgress always moves the bar to 100, whatever the pages sent before.
  sent.push_back(100);
  return sent;
}

// Own jobs step 5 per ended page and wrap every 22 pages: 20 gives 100, 21 gives 105 (not shown),
// 22 gives 0 again. Add-in jobs run from 70 by 30 * ended / total: 1 of 3 gives 70 + 10 = 80. A
// total of zero or less is counted as one, so 1 ended of 0 gives 100 and 2 of -5 gives 130, which
// is not shown.
TEST(ProgressPositions, OwnJobsCycleAndAddinJobsRunFromSeventy) {
  struct Case {
    std::int32_t ended;
    bool addinJob;
    std::int32_t total;
    int position;
    bool shown;
  } const cases[] = {
      {0, false, 1, 0, false},   {1, false, 1, 5, true},    {2, false, 1, 10, true},  {20, false, 1, 100, true},
      {21, false, 1, 105, false}, {22, false, 1, 0, false}, {23, false, 1, 5, true},  {0, true, 10, 70, true},
      {1, true, 10, 73, true},   {9, true, 10, 97, true},   {10, true, 10, 100, true}, {1, true, 3, 80, true},
      {0, true, 0, 70, true},    {1, true, 0, 100, true},   {2, true, -5, 130, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ended << " ended, " << (c.addinJob ? "add-in job of " : "own job ")
                                    << c.total);
    EXPECT_EQ(ProgressPosition(c.ended, c.addinJob, c.total), c.position);
    EXPECT_EQ(IsShownProgressPosition(c.position), c.shown);
  }
  // Compiling this proves that ProgressPosition is usable in constant expressions.
  static_assert(ProgressPosition(1, false, 1) == 5 && ProgressPosition(9, true, 10) == 97);
}

class Progress : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    // Counts taken before the test, so leftovers are measured against the machine's state rather
    // than against zero.
    windowsBefore = person.WindowCount();
    threadsBefore = kq::RunningThreadCount(*machine);
  }
  // Nothing of the dialog is left: no window and no thread.
  void ExpectNothingLeft(const CPDF_DocWriter& writer) {
    // The writer's handle to the dialog thread must be cleared once the job is reset or closed.
    EXPECT_EQ(writer.ProgressThread(), nullptr);
    EXPECT_EQ(person.WindowCount(), windowsBefore) << JournalText();
    EXPECT_EQ(kq::RunningThreadCount(*machine), threadsBefore);
  }
  bool ThreadEnds(const CPDF_DocWriter& writer) {
    // False when no thread was started; otherwise it waits up to kBoundMs for the thread to exit.
    return writer.ProgressThread() && WaitForSingleObject(writer.ProgressThread(), kBoundMs) == WAIT_OBJECT_0;
  }

  std::size_t windowsBefore = 0;
  long threadsBefore = 0;
};

TEST_F(Progress, TheTemplateIsTheDriverModulesResource) {
  // The template is found through the driver module's handle, so this fails if loading the module
  // did not register its resources.
  const kq::DialogTemplate* found = kq::FindDialogTemplate(DriverModule(), MAKEINTRESOURCEW(11001));
  ASSERT_NE(found, nullptr) << "registered under the driver module when it is loaded";
  // The registry gives back the very object that ProgressDialogTemplate returns, compared by
  // address.
  EXPECT_EQ(found, &ProgressDialogTemplate());
  EXPECT_EQ(found->style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME),
            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
  EXPECT_EQ(found->style & WS_VISIBLE, 0u) << "the thread shows it";
  EXPECT_EQ(found->cx, 187);
  EXPECT_EQ(found->cy, 35);
  EXPECT_EQ(kq::WString(found->caption), u"Kelvo PDF Zedarod - converting status");
  EXPECT_EQ(kq::WString(found->fontFace), u"Arial");
  EXPECT_EQ(found->pointSize, 10);
  struct Control {
    kq::WString className, text;
    WORD id;
    SHORT x, y, cx, cy;
    bool operator==(const Control&) const = default;
  };
  std::vector<Control> controls;
  // A control with no text is compared as an empty string, so the defaulted equality can be used.
  for (const auto& c : found->controls)
    controls.push_back({c.className, c.text ? c.text : u"", c.id, c.x, c.y, c.cx, c.cy});
  EXPECT_EQ(controls, (std::vector<Control>{{u"Static", u"Converting...", 11003, 5, 3, 173, 8},
                                            {u"msctls_progress32", u"", 11001, 5, 13, 175, 6},
                                            {u"Button", u"Hide", 11005, 150, 22, 29, 9}}));
}

TEST_F(Progress, TheOwnDialogShowsEachPageAndEndsWithTheDocument) {
  CPDF_DocWriter writer;
  ASSERT_TRUE(writer.StartProgressThread());
  // StartProgressThread returns only after the thread has made and shown the dialog, so the window
  // is already available here.
  const HWND dialog = writer.ProgressWindow();
  ASSERT_NE(dialog, nullptr) << JournalText();
  EXPECT_TRUE(IsWindowVisible(dialog));
  // The title differs from the template's caption, so it must be set after the dialog is made.
  EXPECT_EQ(person.Text(dialog), u"Kelvo Quenzar Zedarod");
  EXPECT_EQ(FindWindowW(WC_DIALOG, u"Kelvo Quenzar Zedarod"), dialog);
  EXPECT_EQ(person.ControlText(dialog, IDC_PROGRESS_TEXT), u"Converting...");
  EXPECT_EQ(person.ProgressPosition(dialog, IDC_PROGRESS_BAR), 0);
  // PBM_GETRANGE with FALSE returns the upper limit and with TRUE the lower one, so the bar runs
  // from 0 to 100.
  EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_PROGRESS_BAR, PBM_GETRANGE, FALSE, 0), 100);
  EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_PROGRESS_BAR, PBM_GETRANGE, TRUE, 0), 0);
  RECT frame{};
  ASSERT_TRUE(GetWindowRect(dialog, &frame));
  // The dialog is centred on the screen, with the integer division applied to the leftover width
  // and height.
  EXPECT_EQ(frame.left, (GetSystemMetrics(SM_CXSCREEN) - (frame.right - frame.left)) / 2);
  EXPECT_EQ(frame.top, (GetSystemMetrics(SM_CYSCREEN) - (frame.bottom - frame.top)) / 2);

  // 24 pages carry an own job past its 22-page cycle, so the bar also wraps back to 0 and 5.
  for (int ended = 0; ended < 24; ++ended) {
    SCOPED_TRACE(ended + 1);
    const kq::WString text = PageText(ended + 1);
    const int position = ProgressPosition(ended, false, writer.totalPages);
    writer.SendProgress(text.c_str(), position);
    // The text is checked at once, but the bar position below is waited for, so only the text has
    // to arrive before SendProgress returns.
    EXPECT_EQ(person.ControlText(dialog, IDC_PROGRESS_TEXT), text) << "the text is in place once it is sent";
    if (IsShownProgressPosition(position)) {
      EXPECT_TRUE(person.WaitUntil([&] { return person.ProgressPosition(dialog, IDC_PROGRESS_BAR) == position; },
                                   kBound));
    }
  }
  writer.FinishProgress();
  EXPECT_TRUE(ThreadEnds(writer)) << "the end message ends the dialog's thread";
  writer.ResetJob();
  ExpectNothingLeft(writer);
  EXPECT_FALSE(IsWindow(dialog));

  std::vector<std::string> windows;
  // Only window events are kept: the dialog is shown once, hidden once and closed once, in that
  // order.
  for (const auto& e : person.Journal())
    if (e.kind == Kind::WindowShown || e.kind == Kind::WindowHidden || e.kind == Kind::WindowClosed)
      windows.push_back(e.line);
  EXPECT_EQ(windows, (std::vector<std::string>{"window shown: \"Kelvo Quenzar Zedarod\" (#32770)",
                                               "window hidden: \"Kelvo Quenzar Zedarod\" (#32770)",
                                               "window closed: \"Kelvo Quenzar Zedarod\""}));
}

// A dialog in the manner of the add-in's: it logs what its controls and it receive, on a thread of its own.
class LoggingDialog {
 public:
  // Registers a one-dialog template under a module handle of its own and window classes whose
  // procedure logs WM_SETTEXT and PBM_SETPOS. It then starts the thread that makes the dialog and
  // waits until the window handle is set.
  LoggingDialog() {
    static const kq::DialogControl controls[] = {
        {kTextClass, u"", IDC_PROGRESS_TEXT, WS_VISIBLE, 0, 0, 100, 8},
        {kBarClass, u"", IDC_PROGRESS_BAR, WS_VISIBLE, 0, 10, 100, 8},
    };
    static const kq::DialogTemplate dialog{WS_POPUP | WS_CAPTION, 0, 0, 120, 30, u"Logging progress", u"Arial", 8,
                                           controls};
    static const kq::DialogResource dialogs[] = {{1, &dialog}};
    kq::RegisterModuleResources(Module(), {dialogs});
    for (const WCHAR* name : {kTextClass, kBarClass}) {
      WNDCLASSW windowClass{};
      windowClass.lpfnWndProc = ControlProc;
      windowClass.hInstance = Module();
      windowClass.lpszClassName = name;
      RegisterClassW(&windowClass);
    }
    ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, &LoggingDialog::Run, this, 0, nullptr);
    // window_ is written by the dialog thread before it signals ready_, so Window() can be read
    // once this wait returns.
    WaitForSingleObject(ready_, kBoundMs);
  }
  ~LoggingDialog() {
    // WM_CLOSE makes DialogProc end the dialog and post the quit message, so the wait below
    // returns unless the end message already stopped the thread.
    if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
    WaitForSingleObject(thread_, kBoundMs);
    CloseHandle(thread_);
    CloseHandle(ready_);
    // Unregistered so the next LoggingDialog in a loop can register the same template again.
    kq::UnregisterModuleResources(Module());
  }
  HWND Window() const { return window_; }
  bool Ends() { return WaitForSingleObject(thread_, kBoundMs) == WAIT_OBJECT_0; }

  std::vector<std::string> Texts() const { return Take(texts_); }
  std::vector<int> Positions() const {
    std::lock_guard lock(mutex_);
    return positions_;
  }
  // The messages sent to it (texts and the end), in the order they came.
  std::vector<std::string> Sent() const { return Take(sent_); }

 private:
  static constexpr WCHAR kTextClass[] = u"LoggingText";
  static constexpr WCHAR kBarClass[] = u"LoggingBar";
  // The address of a static int serves as a module handle that no loaded module can share.
  static HINSTANCE Module() { return reinterpret_cast<HINSTANCE>(&instanceTag_); }
  std::vector<std::string> Take(const std::vector<std::string>& log) const {
    std::lock_guard lock(mutex_);
    return log;
  }

  // Static so that the static window procedures can reach the object. Only one LoggingDialog can
  // log at a time.
  static LoggingDialog* self_;
  static inline int instanceTag_ = 0;

  static LRESULT ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Texts go both to texts_ and to sent_. sent_ also gets "done" from DialogProc, so texts and
    // the end can be checked in a single order.
    if (message == WM_SETTEXT && GetDlgCtrlID(window) == IDC_PROGRESS_TEXT && self_) {
      std::lock_guard lock(self_->mutex_);
      const std::string text = kq::Utf8FromWide(reinterpret_cast<const WCHAR*>(lParam));
      self_->texts_.push_back(text);
      self_->sent_.push_back(text);
    }
    if (message == PBM_SETPOS && self_) {
      std::lock_guard lock(self_->mutex_);
      self_->positions_.push_back(static_cast<int>(wParam));
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }
  static INT_PTR DialogProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    // The end message and WM_CLOSE both end the dialog and the message loop. Only the end message
    // is logged, so a close from the destructor leaves no entry.
    if (message == WM_PROGRESS_DONE || message == WM_CLOSE) {
      if (message == WM_PROGRESS_DONE && self_) {
        std::lock_guard lock(self_->mutex_);
        self_->sent_.push_back("done");
      }
      EndDialog(dialog, 0);
      PostQuitMessage(0);
    }
    return 0;
  }
  static DWORD Run(LPVOID parameter) {
    auto* self = static_cast<LoggingDialog*>(parameter);
    self_ = self;
    self->window_ = CreateDialogParamW(Module(), MAKEINTRESOURCEW(1), nullptr, DialogProc, 0);
    SetEvent(self->ready_);
    MSG message;
    // IsDialogMessageW handles the dialog's keyboard input; every other message is dispatched to
    // its window.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (!IsDialogMessageW(self->window_, &message)) DispatchMessageW(&message);
    }
    // Cleared so that messages arriving after the loop ends are not logged through a freed object.
    self_ = nullptr;
    return 0;
  }

  mutable std::mutex mutex_;
  std::vector<std::string> texts_, sent_;
  std::vector<int> positions_;
  HWND window_ = nullptr;
  HANDLE ready_ = nullptr;
  HANDLE thread_ = nullptr;
};
LoggingDialog* LoggingDialog::self_ = nullptr;

TEST_F(Progress, TheProtocolArrivesInOrderAcrossThreads) {
  struct Case {
    const char* what;
    bool addinJob;
    std::int32_t totalPages;
    int pages;
  } const cases[] = {
      {"own job of 24 pages", false, 1, 24},
      {"add-in job of 10 pages", true, 10, 10},
      {"add-in job announcing no pages", true, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoggingDialog dialog;
    ASSERT_NE(dialog.Window(), nullptr);
    CPDF_DocWriter writer;
    writer.addinJob = c.addinJob;
    writer.totalPages = c.totalPages;
    // No progress thread is started; the writer sends straight to the given window.
    writer.progressWindow = dialog.Window();  // as the hand-over reader finds the add-in's dialog
    std::vector<std::string> texts;
    for (int ended = 0; ended < c.pages; ++ended) {
      const kq::WString text = PageText(ended + 1);
      texts.push_back(kq::Utf8FromWide(text));
      // addinJob is compared with zero because ProgressPosition takes a bool.
      writer.SendProgress(text.c_str(), ProgressPosition(ended, writer.addinJob != 0, writer.totalPages));
    }
    writer.FinishProgress();
    ASSERT_TRUE(dialog.Ends()) << "1124 ends the dialog";
    // FinishProgress sets the text "Finish..." before it sends the end message.
    texts.push_back("Finish...");
    EXPECT_EQ(dialog.Texts(), texts);
    EXPECT_EQ(dialog.Positions(), SentPositions(c.pages, c.addinJob, c.totalPages));
    std::vector<std::string> sent = texts;
    sent.push_back("done");
    EXPECT_EQ(dialog.Sent(), sent) << "the end comes after every text";
  }
}

TEST_F(Progress, ABatchJobSendsOnlyTheEnd) {
  LoggingDialog dialog;
  CPDF_DocWriter writer;
  // With interactive cleared, texts and positions are not sent, but the end message still is.
  writer.progressArgs->interactive = 0;
  writer.progressWindow = dialog.Window();
  writer.SendProgress(PageText(1).c_str(), 50);
  writer.FinishProgress();
  ASSERT_TRUE(dialog.Ends());
  EXPECT_TRUE(dialog.Texts().empty());
  EXPECT_TRUE(dialog.Positions().empty());
  EXPECT_EQ(dialog.Sent(), std::vector<std::string>{"done"}) << "the end goes whatever the interactive flag";
}

TEST_F(Progress, ABatchJobsThreadMakesNoWindow) {
  CPDF_DocWriter writer;
  writer.progressArgs->interactive = 0;
  // The thread still starts in a batch job and still succeeds; only the window is left out.
  ASSERT_TRUE(writer.StartProgressThread());
  EXPECT_EQ(writer.ProgressWindow(), nullptr);
  writer.SendProgress(PageText(1).c_str(), 5);
  writer.FinishProgress();
  writer.ResetJob();
  ExpectNothingLeft(writer);
  EXPECT_TRUE(JournalOf(Kind::WindowShown).empty()) << JournalText();
}

TEST_F(Progress, HideEndsTheDialogWhileTheJobGoesOn) {
  CPDF_DocWriter writer;
  ASSERT_TRUE(writer.StartProgressThread());
  const HWND dialog = writer.ProgressWindow();
  ASSERT_NE(dialog, nullptr);
  writer.SendProgress(PageText(1).c_str(), 0);
  ASSERT_TRUE(person.Press(dialog, u"Hide"));
  // Pressing Hide ends the dialog and with it the thread's message loop.
  ASSERT_TRUE(ThreadEnds(writer)) << "the dialog's thread ends with it";
  EXPECT_FALSE(IsWindow(dialog));
  // The job goes on: its later messages reach no window, and nothing lands in the printing thread's queue.
  for (int ended = 1; ended < 6; ++ended) writer.SendProgress(PageText(ended + 1).c_str(), ended * 5);
  writer.FinishProgress();
  // Zero on the test thread means that the messages sent after the dialog ended did not fall back
  // into the calling thread's queue.
  EXPECT_EQ(GetQueueStatus(QS_POSTMESSAGE | QS_SENDMESSAGE), 0u);
  writer.ResetJob();
  ExpectNothingLeft(writer);
  // The only person action in the journal is the press of Hide.
  const auto actions = JournalOf(Kind::Action);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].line, "person pressed \"Hide\" in \"Kelvo Quenzar Zedarod\"");
}

TEST_F(Progress, EscapeAndTheCloseBoxEndTheDialogToo) {
  for (bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "close box" : "Escape");
    CPDF_DocWriter writer;
    ASSERT_TRUE(writer.StartProgressThread());
    const HWND dialog = writer.ProgressWindow();
    ASSERT_NE(dialog, nullptr);
    // Escape reaches the dialog through IsDialogMessage-style handling, and the close box through
    // WM_CLOSE. Both must end the thread.
    ASSERT_TRUE(closeBox ? person.Close(dialog) : person.PressKey(dialog, VK_ESCAPE));
    EXPECT_TRUE(ThreadEnds(writer));
    writer.ResetJob();
    ExpectNothingLeft(writer);
  }
}

TEST_F(Progress, AShortJobLeavesNoDialogAndNoThread) {
  // Jobs that end before their dialog may have appeared: through the job's reset, and through the writer's end.
  for (int job = 0; job < 10; ++job) {
    CPDF_DocWriter writer;
    ASSERT_TRUE(writer.StartProgressThread());
    writer.ResetJob();
    ExpectNothingLeft(writer);
  }
  for (int job = 0; job < 10; ++job) {
    {
      CPDF_DocWriter writer;
      ASSERT_TRUE(writer.StartProgressThread());
    }
    EXPECT_EQ(person.WindowCount(), windowsBefore);
    EXPECT_EQ(kq::RunningThreadCount(*machine), threadsBefore);
  }
}

TEST_F(Progress, AWriterThatStartsAgainEndsTheEarlierDialogFirst) {
  CPDF_DocWriter writer;
  ASSERT_TRUE(writer.StartProgressThread());
  const HWND first = writer.ProgressWindow();
  ASSERT_NE(first, nullptr);
  // Starting again with a dialog still open ends the earlier window first, so the thread count
  // grows by only one.
  ASSERT_TRUE(writer.StartProgressThread());
  const HWND second = writer.ProgressWindow();
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(kq::RunningThreadCount(*machine), threadsBefore + 1);
  // CloseJob must clear the dialog just as ResetJob does.
  writer.CloseJob();
  ExpectNothingLeft(writer);
}

TEST_F(Progress, ADialogThatCannotBeMadeShowsNoProgress) {
  // The module's templates are gone for the test's length; the table put back outlives its registration.
  static const kq::DialogResource dialogs[] = {{IDD_PROGRESS, &ProgressDialogTemplate()}};
  // A scoped object, so the template is put back even when an assertion ends the test early.
  struct Unregistered {
    Unregistered() { kq::UnregisterModuleResources(DriverModule()); }
    ~Unregistered() { kq::RegisterModuleResources(DriverModule(), {dialogs}); }
  } const unregistered;
  CPDF_DocWriter writer;
  // Starting still succeeds when the dialog cannot be made; the thread signals instead of leaving
  // the start waiting.
  ASSERT_TRUE(writer.StartProgressThread());
  EXPECT_EQ(writer.ProgressWindow(), nullptr) << "the thread signals that no dialog comes";
  writer.SendProgress(PageText(1).c_str(), 5);
  writer.FinishProgress();
  writer.ResetJob();
  ExpectNothingLeft(writer);
}

TEST_F(Progress, AScriptedHideRightAtTheStartIsHarmless) {
  // The Hide press is scripted to fire as soon as the window shows, so it can land while the start
  // and the first messages are still under way.
  person.PressWhenShown(u"Kelvo Quenzar Zedarod", u"Hide");
  CPDF_DocWriter writer;
  ASSERT_TRUE(writer.StartProgressThread());
  for (int ended = 0; ended < 3; ++ended)
    writer.SendProgress(PageText(ended + 1).c_str(), ProgressPosition(ended, false, 1));
  writer.FinishProgress();
  writer.ResetJob();
  ExpectNothingLeft(writer);
}

}  // namespace
