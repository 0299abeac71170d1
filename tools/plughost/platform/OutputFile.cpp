// The portable part of the output files: choosing the temporary name, the checks before
// putting it in place, and folders.
#include "tools/plughost/platform/OutputFile.h"

#include <filesystem>

#include "client/PathText.h"
#include "tools/plughost/platform/Leftovers.h"
#include "tools/plughost/platform/Signals.h"

namespace plughost {

namespace {
constexpr int kNameAttempts = 100;

// Why no temporary file could be made in `folder` for `target`, as the user sees it: an output
// is written beside its target and then put in its place, so a folder that takes no new file
// stops even the replacing of a file that exists. `reason` is the system's.
std::string NoTemporaryFile(const std::string& target, const std::string& folder,
                            const OutputTarget& where, const std::string& reason) {
  const std::string shown = folder.empty() ? std::string(".") : folder;
  const std::string start = "cannot write '" + target + "': ";
  std::error_code code;
  const std::filesystem::file_status status = std::filesystem::status(client::PathOf(shown), code);
  if (status.type() == std::filesystem::file_type::not_found) {
    return start + "there is no folder '" + shown + "'";
  }
  if (!code && status.type() != std::filesystem::file_type::directory) {
    return start + "'" + shown + "' is not a folder";
  }
  switch (where.kind) {
    case OutputTarget::Kind::kNew:
      return start + "cannot create a file in the folder '" + shown + "' (" + reason + ")";
    case OutputTarget::Kind::kStream:
      return start + "cannot create a file in the temporary folder '" + shown + "' (" + reason +
             ")";
    default:
      return start + "the file cannot be replaced: the folder '" + shown +
             "' takes no new file to replace it with (" + reason + ")";
  }
}
}  // namespace

bool OutputFile::Begin(const std::string& targetPath, std::string* error) {
  Discard();
  OutputTarget where;
  if (!InspectTarget(targetPath, &where, error)) return false;
  const std::filesystem::path path = client::PathOf(where.path);
  std::error_code ignored;
  const std::string folder = where.kind == OutputTarget::Kind::kStream
                                 ? client::TextOf(std::filesystem::temp_directory_path(ignored))
                                 : client::TextOf(path.parent_path());
  const std::string stem = client::TextOf(path.stem());
  const std::string extension = client::TextOf(client::PathOf(targetPath).extension());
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
        *error = NoTemporaryFile(targetPath, folder, where, reason);
        return false;
    }
  }
  *error = "cannot find a free temporary name next to '" + targetPath + "'";
  return false;
}

bool CanWriteOutput(const std::string& path, std::string* error) {
  OutputFile trial;
  return trial.Begin(path, error);  // the trial's temporary file goes with it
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
  if (std::filesystem::is_directory(client::PathOf(path), code)) return true;
  if (!std::filesystem::create_directories(client::PathOf(path), code) || code) {
    *error = "cannot create the folder '" + path + "': " + code.message();
    return false;
  }
  return true;
}

}  // namespace plughost
