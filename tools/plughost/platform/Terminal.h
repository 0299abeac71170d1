// What plughost needs to know about its console: whether a stream is an interactive terminal
// (progress bar) or a file or pipe (plain progress lines), its width, and whether the user
// asked to stop (Ctrl-C), so that a long run can clean up instead of dying half-way.
#pragma once

#include <cstdio>

namespace plughost {

bool IsTerminal(std::FILE* stream);
// Columns of the terminal behind `stream`; 80 when unknown.
int TerminalColumns(std::FILE* stream);

// After this call an interrupt sets a flag instead of ending the process: Ctrl-C (SIGINT), a
// termination request (SIGTERM) or the terminal going away (SIGHUP); on Windows Ctrl-C and
// Ctrl-Break. Work in progress stops at its next frame and writes nothing new.
void CatchInterrupts();
bool InterruptRequested();
// The exit status that reports the first interrupt caught, as a shell reports a process that
// the signal ended: 128 plus the signal's number (130 for Ctrl-C, 143 for SIGTERM, 129 for
// SIGHUP).
int InterruptedExitStatus();

}  // namespace plughost
