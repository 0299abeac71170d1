#include <windows.h>

#include <string>
#include <vector>

#include "client/LoadedModules.h"
#include "client/ModuleCall.h"
#include "client/ModuleFile.h"
#include "client/ModuleLibrary.h"
#include "client/PrivateCopyFolder.h"
#include "client/Win32Text.h"

namespace client {

namespace {

// The DLLs the module imports that neither its folder nor the system's search (the program's
// folder, the system folders, PATH) holds, as ": a.dll, b.dll"; "" when it names none such (a
// DLL that one of them imports is missing, or the table cannot be read).
std::string UnfoundImports(const std::string& path, const std::wstring& fullPath) {
  std::vector<std::string> dlls;
  std::string ignored;
  if (!ImportedDlls(path, &dlls, &ignored)) return "";
  const std::wstring folder = fullPath.substr(0, fullPath.find_last_of(L"\\/") + 1);
  std::string unfound;
  for (const std::string& dll : dlls) {
    const std::wstring name = WidenText(dll);
    const DWORD beside = GetFileAttributesW((folder + name).c_str());
    if (beside != INVALID_FILE_ATTRIBUTES && !(beside & FILE_ATTRIBUTE_DIRECTORY)) continue;
    if (SearchPathW(nullptr, name.c_str(), nullptr, 0, nullptr, nullptr) != 0) continue;
    unfound += (unfound.empty() ? ": " : ", ") + dll;
  }
  return unfound;
}

}  // namespace

bool ModuleLibrary::OpenFile(const std::string& path, std::string* error) {
  const std::wstring widePath = WidenText(path);
  const DWORD attributes = GetFileAttributesW(widePath.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    *error = "no such file";
    return false;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    *error = "not a regular file";
    return false;
  }
  // The loader maps the file's sections; a file cut short is refused here, before it.
  if (!CheckModuleFile(path, NativeModuleFormat(), error)) return false;
  // LoadLibrary searches the program's folder, the system folders and PATH for a relative
  // name; a module is always the file named, so it gets a full path. With a full path,
  // LOAD_WITH_ALTERED_SEARCH_PATH also finds the module's own DLLs in its folder.
  const DWORD fullLength = GetFullPathNameW(widePath.c_str(), 0, nullptr, nullptr);
  std::wstring fullPath(fullLength, L'\0');
  const DWORD written =
      fullLength ? GetFullPathNameW(widePath.c_str(), fullLength, &fullPath[0], nullptr) : 0;
  if (written == 0 || written >= fullLength) {
    *error = SystemErrorText(GetLastError());
    return false;
  }
  fullPath.resize(written);
  // A missing dependency must come back as an error here, not as a dialog box.
  DWORD previousMode = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
  HMODULE module = nullptr;
  DWORD loadError = 0;
  {
    // The module's own start-up code (DllMain) runs in LoadLibrary.
    const ModuleCallScope loading(kLoadingCall);
    module = LoadLibraryExW(fullPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    loadError = GetLastError();
  }
  SetThreadErrorMode(previousMode, nullptr);
  if (!module) {
    // The system's own texts for these two name the wrong culprit or none.
    if (loadError == ERROR_BAD_EXE_FORMAT) {
      *error = "not a 64-bit Windows DLL";
    } else if (loadError == ERROR_MOD_NOT_FOUND) {
      *error = "a DLL it depends on cannot be found" + UnfoundImports(path, fullPath);
    } else {
      *error = SystemErrorText(loadError);
    }
    return false;
  }
  handle = module;
  NoteLoadedModule(module);
  return true;
}

void* ModuleLibrary::Symbol(const char* name) const {
  if (!handle) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void ModuleLibrary::CloseFile() {
  const ModuleCallScope unloading(kUnloadingCall);
  if (handle) {
    ForgetLoadedModule(handle);
    FreeLibrary(static_cast<HMODULE>(handle));
  }
  handle = nullptr;
}

unsigned long CurrentProcessId() {
  return GetCurrentProcessId();
}

bool ProcessIsRunning(unsigned long processId) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (process) {
    // A handle also opens for a process that has ended while others hold handles to it.
    DWORD exitCode = 0;
    const bool running = GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE;
    CloseHandle(process);
    return running;
  }
  // A process of another user refuses access; only an unknown id means it is gone.
  return GetLastError() != ERROR_INVALID_PARAMETER;
}

}  // namespace client
