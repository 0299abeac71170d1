// How many threads this process has now, as the operating system counts them: the entries of
// /proc/self/task on Linux, the process's threads in a Toolhelp snapshot on Windows. A check
// compares two counts to find threads a module started and left running.
#pragma once

namespace plughost::check {

// The number of threads, or -1 when the system cannot tell (with `why` set).
int ThreadsOfProcess(const char** why);

}  // namespace plughost::check
