#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "client/ModuleCall.h"
#include "client/Win32Text.h"
#include "tools/plughost/platform/CrashNote.h"
#include "tools/plughost/platform/Leftovers.h"
#include "tools/plughost/platform/Signals.h"

namespace plughost {

namespace {
// As a POSIX shell reports Ctrl-C.
constexpr int kInterruptedStatus = 130;
constexpr double kPatienceSeconds = 2.0;
std::atomic<bool> interrupted{false};

std::string CallWords(const client::CallName& call) {
  std::string words = std::string("its ") + call.plain;
  if (*call.code) words += std::string(" (") + call.code + ")";
  return words;
}

double SecondsSince(std::int64_t startNanoseconds) {
  return static_cast<double>(client::SteadyNanoseconds() - startNanoseconds) / 1e9;
}

void RemoveFile(const char* path) {
  DeleteFileW(client::WidenText(path).c_str());
}

void KillChild(long processId) {
  const HANDLE child = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(processId));
  if (!child) return;
  TerminateProcess(child, 1);
  CloseHandle(child);
}

[[noreturn]] void EndAtOnce(UINT status) {
  ForEachTemporaryFile(RemoveFile);
  ForEachChild(KillChild);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), status);
  for (;;) {
  }
}

// Runs on a thread of its own that Windows starts for each event, so it may wait: the first
// Ctrl-C or Ctrl-Break becomes the flag, then watches for a module call that does not come
// back; a second one ends plughost at once. Closing the console, logging off and shutting down
// end the process as usual.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (interrupted.exchange(true)) EndAtOnce(kInterruptedStatus);
  for (;;) {
    Sleep(static_cast<DWORD>(kPatienceSeconds * 1000));
    const client::CallInFlight call = client::CurrentModuleCall();
    if (!call.name) continue;
    const double seconds = SecondsSince(call.startNanoseconds);
    if (seconds < kPatienceSeconds) continue;
    std::fprintf(stderr,
                 "plughost: the module has been in %s for %.1f s; Ctrl-C again ends plughost "
                 "now\n",
                 CallWords(*call.name).c_str(), seconds);
    std::fflush(stderr);
    return TRUE;
  }
}

// The crashing thread's frames, one line each under the crash line.
void PrintFrames(EXCEPTION_POINTERS* exception) {
  CrashFrame frames[kMaxCrashFrames];
  const int count = CollectCrashFrames(exception->ContextRecord, frames, kMaxCrashFrames);
  for (int i = 0; i < count; ++i) {
    char demangled[256];
    char text[400];
    const bool simple = DemangleSimply(frames[i].symbol, demangled, sizeof demangled);
    FormatCrashFrame(i, frames[i], simple ? demangled : nullptr, text, sizeof text);
    std::fprintf(stderr, "plughost:   %s\n", text);
  }
  std::fflush(stderr);
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* exception) {
  const DWORD code = exception->ExceptionRecord->ExceptionCode;
  const std::string note = *CrashNote() ? std::string("; ") + CrashNote() : std::string();
  if (const client::CallName* call = client::ModuleCallOnThisThread()) {
    std::fprintf(stderr, "plughost: the module crashed (exception 0x%08lX) in %s%s\n",
                 static_cast<unsigned long>(code), CallWords(*call).c_str(), note.c_str());
  } else {
    std::fprintf(stderr, "plughost crashed (exception 0x%08lX)%s\n",
                 static_cast<unsigned long>(code), note.c_str());
  }
  PrintFrames(exception);
  EndAtOnce(code);
}

}  // namespace

void CatchInterrupts() {
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool InterruptRequested() {
  return interrupted;
}

int InterruptedExitStatus() {
  return kInterruptedStatus;
}

// Windows reports a crash by its exception code, which is also the exit status kept here.
void ReportCrashes() {
  SetUnhandledExceptionFilter(OnCrash);
}

// Ends the process as the system ends a crashed one, its exception code as the exit status for
// the parent to read, but without the system's dialog or debugger: wine starts its debugger
// whatever the error mode says, and with a display that waits for a person. First the crashing
// thread's frames go to the sink LeaveCrashesToTheSystem was given.
namespace {
CrashFrameSink frameSink = nullptr;
}  // namespace

LONG WINAPI EndAsCrashed(EXCEPTION_POINTERS* exception) {
  if (frameSink) {
    CrashFrame frames[kMaxCrashFrames];
    const int count = CollectCrashFrames(exception->ContextRecord, frames, kMaxCrashFrames);
    for (int i = 0; i < count; ++i) frameSink(frames[i]);
  }
  TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

void LeaveCrashesToTheSystem(CrashFrameSink tellFrame) {
  frameSink = tellFrame;
  SetUnhandledExceptionFilter(EndAsCrashed);
}

}  // namespace plughost
