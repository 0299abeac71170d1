#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "client/ModuleCall.h"
#include "tools/plughost/platform/CrashNote.h"
#include "tools/plughost/platform/Leftovers.h"
#include "tools/plughost/platform/Signals.h"

// Everything the handlers here do is async-signal-safe: write(2), unlink(2), kill(2), alarm(2),
// _exit(2), clock_gettime (through the module call record) and lock-free atomics; and the
// crash frames' collection (Backtrace.h), whose unwinder is loaded before any handler is set.
namespace plughost {

namespace {
constexpr int kSignalExitBase = 128;
// How long a module call may run after an interrupt before plughost says so.
constexpr std::int64_t kPatienceNanoseconds = 2'000'000'000;
constexpr unsigned kPatienceSeconds = 2;
constexpr std::size_t kAlternateStackBytes = 64 * 1024;
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// The first signal caught; 0 while none was.
std::atomic<int> caughtSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

// A line built in place, without allocating, and written in one write(2).
class Line {
 public:
  Line& operator<<(const char* text) {
    while (*text && used < sizeof characters - 1) characters[used++] = *text++;
    return *this;
  }
  // Seconds with one decimal, from nanoseconds.
  Line& Seconds(std::int64_t nanoseconds) {
    const std::int64_t tenths = nanoseconds < 0 ? 0 : nanoseconds / 100'000'000;
    char digits[24];
    int count = 0;
    std::int64_t whole = tenths / 10;
    do {
      digits[count++] = static_cast<char>('0' + whole % 10);
      whole /= 10;
    } while (whole > 0 && count < 20);
    while (count > 0 && used < sizeof characters - 1) characters[used++] = digits[--count];
    const char fraction[] = {'.', static_cast<char>('0' + tenths % 10), ' ', 's', '\0'};
    return *this << fraction;
  }
  void Write() {
    characters[used++] = '\n';
    const ssize_t ignored = write(STDERR_FILENO, characters, used);
    (void)ignored;
  }

 private:
  char characters[512];
  std::size_t used = 0;
};

const char* SignalName(int signalNumber) {
  switch (signalNumber) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "a signal";
  }
}

// "its frame drawing (DrawFrame)", the words following "in".
Line& NameCall(Line& line, const client::CallName& call) {
  line << "its " << call.plain;
  if (*call.code) line << " (" << call.code << ")";
  return line;
}

void RemoveFile(const char* path) {
  unlink(path);
}

void KillChild(long processId) {
  kill(static_cast<pid_t>(processId), SIGKILL);
}

// Ends the process now: nothing half-written left, no child left running.
[[noreturn]] void EndAtOnce(int signalNumber) {
  ForEachTemporaryFile(RemoveFile);
  ForEachChild(KillChild);
  _exit(kSignalExitBase + signalNumber);
}

// How long the module call in flight has run; -1 when there is none.
std::int64_t ModuleCallNanoseconds(client::CallInFlight* call) {
  *call = client::CurrentModuleCall();
  return call->name ? client::SteadyNanoseconds() - call->startNanoseconds : -1;
}

// The first interrupt asks to stop at the next frame, and starts the watch on a module that
// does not come back; SIGTERM and SIGHUP end at once when one already has not. A second
// interrupt of any kind ends at once.
void OnInterrupt(int signalNumber) {
  int none = 0;
  const bool first = caughtSignal.compare_exchange_strong(none, signalNumber);
  client::CallInFlight call;
  const std::int64_t running = ModuleCallNanoseconds(&call);
  if (first && (signalNumber == SIGINT || running < kPatienceNanoseconds)) {
    alarm(kPatienceSeconds);
    return;
  }
  if (call.name) {
    Line line;
    line << "plughost: ended by " << SignalName(signalNumber) << " while the module was in ";
    NameCall(line, *call.name) << " for ";
    line.Seconds(running).Write();
  }
  EndAtOnce(signalNumber);
}

// The watch after the first interrupt, a second at a time until the module call in flight has
// run 2 s: then Ctrl-C is told that a second one ends plughost, and SIGTERM or SIGHUP end it.
void OnAlarm(int) {
  client::CallInFlight call;
  const std::int64_t running = ModuleCallNanoseconds(&call);
  if (running < kPatienceNanoseconds) {
    alarm(1);
    return;
  }
  const int caught = caughtSignal;
  Line line;
  line << "plughost: the module has been in ";
  NameCall(line, *call.name) << " for ";
  line.Seconds(running);
  if (caught == SIGINT) {
    line << "; Ctrl-C again ends plughost now";
    line.Write();
    return;
  }
  line << "; " << SignalName(caught) << " ends plughost now";
  line.Write();
  EndAtOnce(caught);
}

// The crashing thread's frames, one line each under the crash line.
void WriteFrames(void* context) {
  CrashFrame frames[kMaxCrashFrames];
  const int count = CollectCrashFrames(context, frames, kMaxCrashFrames);
  for (int i = 0; i < count; ++i) {
    char demangled[256];
    char text[400];
    const bool simple = DemangleSimply(frames[i].symbol, demangled, sizeof demangled);
    FormatCrashFrame(i, frames[i], simple ? demangled : nullptr, text, sizeof text);
    Line line;
    line << "plughost:   " << text;
    line.Write();
  }
}

// Hands the crashing thread's frames to the sink LeaveCrashesToTheSystem was given.
CrashFrameSink frameSink = nullptr;

void OnCrash(int signalNumber, siginfo_t*, void* context) {
  Line line;
  const client::CallInFlight elsewhere = client::CurrentModuleCall();
  if (const client::CallName* call = client::ModuleCallOnThisThread()) {
    line << "plughost: the module crashed (" << SignalName(signalNumber) << ") in ";
    NameCall(line, *call);
  } else if (elsewhere.name) {
    // Not on the thread in the call: plughost's or one the module started.
    line << "plughost: crashed (" << SignalName(signalNumber)
         << ") on another thread while the module was in ";
    NameCall(line, *elsewhere.name);
  } else {
    line << "plughost crashed (" << SignalName(signalNumber) << ")";
  }
  if (*CrashNote()) line << "; " << CrashNote();
  line.Write();
  WriteFrames(context);
  EndAtOnce(signalNumber);
}

// Tells the frames, then ends as the system ends a crashed process: by the signal itself, which
// the handler's end would otherwise not repeat for a signal sent rather than caused.
void OnChildCrash(int signalNumber, siginfo_t*, void* context) {
  CrashFrame frames[kMaxCrashFrames];
  const int count = CollectCrashFrames(context, frames, kMaxCrashFrames);
  for (int i = 0; i < count; ++i) frameSink(frames[i]);
  signal(signalNumber, SIG_DFL);
  sigset_t unblocked;
  sigemptyset(&unblocked);
  sigaddset(&unblocked, signalNumber);
  sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
  raise(signalNumber);
}

void Install(int signalNumber, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signalNumber, &action, nullptr);
}

// The crash handlers, on a stack of their own so that a stack overflow on the main thread is
// reported too (other threads run them on their own stack). SA_RESETHAND: a crash in the
// handler ends the process as the system would.
void InstallCrashHandler(void (*handler)(int, siginfo_t*, void*)) {
  static char alternateStack[kAlternateStackBytes];
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  sigaltstack(&stack, nullptr);
  PrepareCrashFrames();
  for (const int signalNumber : kCrashSignals) {
    struct sigaction action {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
  }
}

}  // namespace

void CatchInterrupts() {
  // No SA_RESTART: a call blocked on a FIFO or a pipe returns (EINTR) so the caller can see
  // the request. The watch's alarm restarts what it interrupts: it asks nothing of the caller.
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) Install(signalNumber, OnInterrupt, 0);
  Install(SIGALRM, OnAlarm, SA_RESTART);
}

bool InterruptRequested() {
  return caughtSignal != 0;
}

int InterruptedExitStatus() {
  return kSignalExitBase + caughtSignal;
}

void ReportCrashes() {
  InstallCrashHandler(OnCrash);
}

void LeaveCrashesToTheSystem(CrashFrameSink tellFrame) {
  frameSink = tellFrame;
  if (tellFrame) {
    InstallCrashHandler(OnChildCrash);
    return;
  }
  for (const int signalNumber : kCrashSignals) Install(signalNumber, SIG_DFL, 0);
}

}  // namespace plughost
