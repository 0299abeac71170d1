// Where a process keeps its private copies of modules: one folder of its own in the temporary
// folder, plughost-modules-<process id>, made on first use and removed with whatever is left in
// it when the process exits. A process that crashed or was killed cannot remove its folder, so
// the first use also removes the folders of that naming whose process no longer runs.
#pragma once

#include <filesystem>
#include <string>

namespace client {

// The folder's path, made on the first call; false with a reason when it cannot be made.
bool PrivateCopyFolder(std::filesystem::path* folder, std::string* error);

// Removes every folder in `parent` named for a process that no longer runs; folders of running
// processes, and anything not of that naming, are left alone.
void RemoveAbandonedCopyFolders(const std::filesystem::path& parent);

// The platform's side (ModuleLibraryPosix.cpp, ModuleLibraryWin32.cpp).
unsigned long CurrentProcessId();
// False only when the system says there is no such process (a process of another user runs).
bool ProcessIsRunning(unsigned long processId);

}  // namespace client
