#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <initializer_list>

#include "tools/plughost/platform/Terminal.h"

namespace plughost {

namespace {
constexpr int kDefaultColumns = 80;
constexpr int kSignalExitBase = 128;
// The first signal caught; 0 while none was.
std::atomic<int> caughtSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");
void OnInterrupt(int signalNumber) {
  int none = 0;
  caughtSignal.compare_exchange_strong(none, signalNumber);
}
}  // namespace

bool IsTerminal(std::FILE* stream) {
  return isatty(fileno(stream)) == 1;
}

int TerminalColumns(std::FILE* stream) {
  struct winsize size {};
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultColumns;
}

void CatchInterrupts() {
  // No SA_RESTART: a call blocked on a FIFO or a pipe returns (EINTR) so the caller can see
  // the request.
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
    sigaction(signalNumber, &action, nullptr);
}

bool InterruptRequested() {
  return caughtSignal != 0;
}

int InterruptedExitStatus() {
  return kSignalExitBase + caughtSignal;
}

}  // namespace plughost
