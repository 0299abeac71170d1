/*
 * Counts the calling process's threads as the operating system lists them at this moment: on
 * Windows by walking a Toolhelp snapshot, which holds every process's threads, and keeping those
 * owned by this process; elsewhere by counting the entries of /proc/self/task.
 */
#include "tools/plughost/check/rig/ThreadCount.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>
#else
#include <filesystem>
#include <system_error>
#endif

namespace plughost::check {

#ifdef _WIN32

int ThreadsOfProcess(const char** why) {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    *why = "CreateToolhelp32Snapshot failed";
    return -1;
  }
  const DWORD self = GetCurrentProcessId();
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == self) ++count;
    // Set again before the next call, which expects dwSize to give the structure's size.
    entry.dwSize = sizeof entry;
  }
  CloseHandle(snapshot);
  return count;
}

#else

int ThreadsOfProcess(const char** why) {
  std::error_code error;
  std::filesystem::directory_iterator tasks("/proc/self/task", error);
  if (error) {
    *why = "/proc/self/task cannot be read";
    return -1;
  }
  int count = 0;
  for (const auto& entry : tasks) {
    (void)entry;
    ++count;
  }
  return count;
}

#endif

}  // namespace plughost::check
