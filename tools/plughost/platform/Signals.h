// How plughost hears signals: whether the user asked to stop (Ctrl-C, SIGTERM, SIGHUP), so that
// a long run can clean up instead of dying half-way; and how plughost ends when it cannot stop
// in order (a module that does not come back, a crash).
#pragma once

#include <cstdio>

#include "tools/plughost/platform/Backtrace.h"

namespace plughost {

// After this call an interrupt sets a flag instead of ending the process: Ctrl-C (SIGINT), a
// termination request (SIGTERM) or the terminal going away (SIGHUP); on Windows Ctrl-C and
// Ctrl-Break. Work in progress stops at its next frame and writes nothing new. When a module
// call (client/ModuleCall.h) has not come back 2 s after the interrupt, plughost says which call
// it is in and for how long. plughost then ends at once (temporary files removed, children
// killed: Leftovers.h), with 128 plus the signal's number: on a second interrupt; on SIGTERM or
// SIGHUP when a module call has run 2 s or more by then.
void CatchInterrupts();
bool InterruptRequested();
// The exit status that reports the first interrupt caught, as a shell reports a process that
// the signal ended: 128 plus the signal's number (130 for Ctrl-C, 143 for SIGTERM, 129 for
// SIGHUP).
int InterruptedExitStatus();

// After this call a crash (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) prints one line naming the
// signal and the module call the crashing thread was in ("plughost: the module crashed (SIGSEGV)
// in its identity query (QueryInfo)"; from another thread, the call in flight elsewhere; else
// "plughost crashed (SIGSEGV)"), then "; " and the crash note when one is set (CrashNote.h),
// then the crashing thread's frames one a line ("plughost:   #0 [module] Effect.so: f()+0x1c",
// Backtrace.h), removes the temporary files, kills the children and exits
// with 128 plus the signal's number. Undone by LeaveCrashesToTheSystem, for a process whose
// parent reads how it ended (check's children): the system's own ending, which on Windows is
// the exception code as the exit status with no dialog or debugger waiting for a person. Before
// it, `tellFrame` (when given) is handed each frame of the crashing thread, in the crash
// handler: it may only do what a signal handler may.
using CrashFrameSink = void (*)(const CrashFrame& frame);
void ReportCrashes();
void LeaveCrashesToTheSystem(CrashFrameSink tellFrame = nullptr);

}  // namespace plughost
