// Shows the person at the terminal what the virtual screen shows while a job prints: the journal's entries as the
// verbosity asks, and, on a terminal, the printer's progress window (its status line and bar) as one line that
// updates in place. It watches the screen from a thread of its own; the journal itself stays with the machine.
#pragma once

#include <atomic>
#include <ostream>
#include <string>
#include <thread>

#include "command_line.h"
#include "win/simulated_user.h"

namespace kqprint {

// Quiet shows nothing of the screen; Normal the questions and error boxes with their answers; Verbose the whole
// journal.
using Verbosity = kqtools::Verbosity;

class ScreenReporter {
 public:
  // `terminal`: `out` is a terminal, where the progress line can be redrawn.
  ScreenReporter(kq::SimulatedUser& person, std::ostream& out, Verbosity verbosity, bool terminal);
  ~ScreenReporter();
  ScreenReporter(const ScreenReporter&) = delete;
  ScreenReporter& operator=(const ScreenReporter&) = delete;

  // Shows what is left of the journal and clears the progress line; nothing is shown after it.
  void Stop();

  // The terminal's width in columns: the progress line is cut to it, so that it never wraps (a wrapped line cannot
  // be taken back by a carriage return). 0: no limit.
  void SetWidth(std::size_t columns) { width_ = columns; }
  // The job's page count, when the tool knows it, and the page it prints now: "page N of M" follows the bar.
  void SetPages(std::size_t total) { total_ = total; }
  void PageStarted(std::size_t number) { page_ = number; }
  // The columns of the terminal at `fd` (its window size, else COLUMNS, else 80).
  static std::size_t TerminalWidth(int fd);
  // `line` cut to fewer than `columns` characters (0: as it is).
  static std::string Fit(const std::string& line, std::size_t columns);

  static bool Shows(const kq::JournalEntry& entry, Verbosity verbosity);
  // The progress window as one line ("Printing page 3  [####      ] 40%"), empty when it is not shown.
  static std::string ProgressLine(kq::SimulatedUser& person);

 private:
  void Run();
  void Show();
  std::string Line() const;

  kq::SimulatedUser& person_;
  std::ostream& out_;
  Verbosity verbosity_;
  bool terminal_;
  std::atomic<bool> stop_{false};
  std::size_t shown_ = 0;      // journal entries already looked at
  std::string progress_;       // the progress line on the terminal now
  std::atomic<std::size_t> width_{0};
  std::atomic<std::size_t> total_{0};
  std::atomic<std::size_t> page_{0};
  std::thread thread_;
};

}  // namespace kqprint
