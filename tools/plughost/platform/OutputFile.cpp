// The portable part of the output files: choosing the temporary name, the checks before
// putting it in place, and folders.
#include "tools/plughost/platform/OutputFile.h"

#include <filesystem>

#include "tools/plughost/platform/Leftovers.h"
#include "tools/plughost/platform/Terminal.h"

namespace plughost {

namespace {
constexpr int kNameAttempts = 100;
}

bool OutputFile::Begin(const std::string& targetPath, std::string* error) {
  Discard();
  OutputTarget where;
  if (!InspectTarget(targetPath, &where, error)) return false;
  const std::filesystem::path path(where.path);
  std::error_code ignored;
  const std::string folder = where.kind == OutputTarget::Kind::kStream
                                 ? std::filesystem::temp_directory_path(ignored).string()
                                 : path.parent_path().string();
  const std::string stem = path.stem().string();
  const std::string extension = std::filesystem::path(targetPath).extension().string();
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = "." + stem + ".partial-" + std::to_string(CurrentProcessNumber()) + "-" +
                       std::to_string(attempt) + extension;
    if (!folder.empty()) name = folder + "/" + name;
    std::string reason;
    switch (CreateFileExclusively(name, &reason)) {
      case ExclusiveCreate::Created:
        target = targetPath;
        temporary = name;
        leftoverSlot = RegisterTemporaryFile(temporary);
        return true;
      case ExclusiveCreate::Taken:
        continue;
      case ExclusiveCreate::Failed:
        *error =
            "cannot write in '" + (folder.empty() ? std::string(".") : folder) + "': " + reason;
        return false;
    }
  }
  *error = "cannot find a free temporary name next to '" + targetPath + "'";
  return false;
}

bool OutputFile::Commit(std::string* error) {
  if (temporary.empty()) {
    *error = "nothing to commit";
    return false;
  }
  if (InterruptRequested() && !keepOnInterrupt) {
    Discard();
    *error = "interrupted; '" + target + "' was not written";
    return false;
  }
  // What stands there now decides, not what stood there at Begin.
  OutputTarget where;
  return InspectTarget(target, &where, error) && PutInPlace(where, error);
}

void OutputFile::ForgetTemporary() {
  ForgetTemporaryFile(leftoverSlot);
  leftoverSlot = -1;
  temporary.clear();
}

bool EnsureFolder(const std::string& path, std::string* error) {
  std::error_code code;
  if (std::filesystem::is_directory(path, code)) return true;
  if (!std::filesystem::create_directories(path, code) || code) {
    *error = "cannot create the folder '" + path + "': " + code.message();
    return false;
  }
  return true;
}

}  // namespace plughost
