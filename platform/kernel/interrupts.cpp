// A signal belongs to the process, not to a machine: the one recorded is the process's, in one lock-free atomic
// that the handler may touch.
#include "win/interrupts.h"

#include <signal.h>

#include <atomic>

namespace kq {

namespace {

std::atomic<int> gInterrupt{0};
static_assert(std::atomic<int>::is_always_lock_free);

void Record(int signal) {
  int none = 0;
  gInterrupt.compare_exchange_strong(none, signal);
}

void Catch(int signal) {
  struct sigaction old {};
  if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = Record;
  sigemptyset(&action.sa_mask);
  // The second one takes the default action: a person who presses Ctrl+C twice means it.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

void RecordInterrupts() {
  Catch(SIGINT);
  Catch(SIGTERM);
}

int InterruptExitCode() {
  const int signal = gInterrupt.load();
  return signal == 0 ? 0 : 128 + signal;
}

}  // namespace kq
