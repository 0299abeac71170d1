// Hot reload's file side: watches the module file for a new build. (Each build is loaded from a
// private copy of the file by the client library.)
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace plughost {

class ModuleWatch {
 public:
  // Notes the file's current state.
  void Start(const std::string& modulePath);
  // Notes the file's state as the one a build is being loaded from.
  void NoteLoaded() { loaded = Look(); }

  // Looks at the file at most every quarter second. True once for each change (modification
  // time or size), when the file has stayed the same for one look since: a build still writing
  // it is not taken half-written. (One that pauses longer than that is refused by the loading's
  // file check, and the file's next change is looked at again.)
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
  FileState loaded;   // the state last handed out (or found at Start)
  FileState pending;  // a changed state seen at the last look
  bool changeSeen = false;
  std::chrono::steady_clock::time_point nextLook{};
};

}  // namespace plughost
