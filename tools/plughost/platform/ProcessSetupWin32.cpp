#include <windows.h>

#include <initializer_list>

#include "tools/plughost/platform/ProcessSetup.h"

namespace plughost {

namespace {
// Windows Error Reporting's "no user interface" flag, as werapi.h names it; the function is
// looked up because older MinGW import libraries lack it.
constexpr DWORD kWerFaultReportingNoUi = 0x20;
using WerSetFlagsFunction = HRESULT(WINAPI*)(DWORD);
}  // namespace

void SetUpProcess() {
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
  // The error mode is inherited by every process started from here: a crash in a check's child
  // is then reported by plughost at once instead of waiting behind a dialog.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  if (const HMODULE kernel = GetModuleHandleW(L"kernel32.dll")) {
    const auto werSetFlags = reinterpret_cast<WerSetFlagsFunction>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "WerSetFlags")));
    if (werSetFlags) werSetFlags(kWerFaultReportingNoUi);
  }
  // plughost hands every child it starts the handles it means it to have. Its own standard
  // streams stay its own: when they are the pipes of a check's child, a process started inside
  // that child (wine's desktop process, when the child opens the first window) would otherwise
  // inherit them and keep the parent's pipe open after the child has ended.
  for (const DWORD stream : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE handle = GetStdHandle(stream);
    if (handle && handle != INVALID_HANDLE_VALUE)
      SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
  }
}

}  // namespace plughost
