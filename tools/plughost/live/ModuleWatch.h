// Hot reload's file side: watches the module file for a new build and hands out private copies
// of it. Each build is loaded from a copy of its own, so the loader gives a fresh module
// instead of the one it already has open under that name, and a build written over the file
// in place never changes the code of the module that is running. The copies live in a folder
// of this process's own that is removed, with everything in it, when this object ends: unload
// the modules first.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace plughost {

class ModuleWatch {
 public:
  ModuleWatch() = default;
  ~ModuleWatch();
  ModuleWatch(const ModuleWatch&) = delete;
  ModuleWatch& operator=(const ModuleWatch&) = delete;

  // Makes the private folder and notes the file's current state. False with one line of reason.
  bool Start(const std::string& modulePath, std::string* error);
  // Copies the module file as it is now to a fresh private name.
  bool MakeCopy(std::string* copyPath, std::string* error);
  void RemoveCopy(const std::string& copyPath);

  // Looks at the file at most every quarter second. True once for each change (modification
  // time or size), when the file has stayed the same for one look since: a build still writing
  // it is not taken half-written.
  bool Changed();

 private:
  struct FileState {
    bool present = false;
    std::filesystem::file_time_type modified{};
    std::uintmax_t size = 0;
    bool operator==(const FileState& other) const {
      return present == other.present && modified == other.modified && size == other.size;
    }
  };
  FileState Look() const;

  std::string path;
  std::filesystem::path folder;
  unsigned copies = 0;
  FileState loaded;   // the state last handed out (or found at Start)
  FileState pending;  // a changed state seen at the last look
  bool changeSeen = false;
  std::chrono::steady_clock::time_point nextLook{};
};

}  // namespace plughost
