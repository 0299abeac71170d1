// Loading a plugin module and looking up its exported entry points by name, as the platform's
// dynamic loader does it. One object holds one loaded module; ending it unloads the module.
// A private copy loads a copy of the file instead, so the module's process-wide state starts
// fresh even when the same file is loaded already (tests), and a rebuilt file loads as new code
// (hot reload). POSIX uses dlopen/dlsym, Windows LoadLibraryEx/GetProcAddress.
#pragma once

#include <string>

namespace client {

enum class Loading {
  kShared,       // the file itself; a second load of the same file is the same module
  kPrivateCopy,  // a fresh copy of the file in the process's own folder (PrivateCopyFolder.h),
                 // removed at Close
};

class ModuleLibrary {
 public:
  ModuleLibrary() = default;
  ~ModuleLibrary() { Close(); }
  ModuleLibrary(const ModuleLibrary&) = delete;
  ModuleLibrary& operator=(const ModuleLibrary&) = delete;

  // Loads the file at `path` (a bare name is taken relative to the current directory, never
  // searched for on the library path). The file handed to the loader is checked first
  // (ModuleFile.h): one cut short is refused rather than mapped. False with one line of reason
  // (the check's or the loader's) when it cannot.
  bool Open(const std::string& path, Loading loading, std::string* error);
  bool IsOpen() const { return handle != nullptr; }
  // The address of an exported symbol, or null.
  void* Symbol(const char* name) const;
  void Close();

 private:
  bool OpenFile(const std::string& path, std::string* error);
  void CloseFile();

  void* handle = nullptr;
  std::string privateCopy;  // the copy's path while one is loaded
};

}  // namespace client
