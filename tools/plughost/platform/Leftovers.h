// What plughost leaves behind when it ends at once from a signal handler, without running a
// destructor: the temporary files of outputs not yet in place, and the child processes it
// started. Each is registered while it exists, in fixed tables that a signal handler walks
// without a lock or an allocation (the platform's Terminal code removes and kills them).
#pragma once

#include <string>

namespace plughost {

// A slot for Forget; -1 when the table is full (that file would be left behind).
int RegisterTemporaryFile(const std::string& path);
void ForgetTemporaryFile(int slot);
int RegisterChild(long processId);
void ForgetChild(int slot);

// Async-signal-safe: calls `remove` with every registered file's path, `end` with every
// registered child's process id.
void ForEachTemporaryFile(void (*remove)(const char* path));
void ForEachChild(void (*end)(long processId));

}  // namespace plughost
