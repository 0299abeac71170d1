#include "client/PrivateCopyFolder.h"

#include <cstdlib>
#include <mutex>
#include <system_error>

namespace client {

namespace {

const char kFolderPrefix[] = "plughost-modules-";

// The process id in a folder name of this naming; false for any other name.
bool ProcessIdOfFolder(const std::string& name, unsigned long* processId) {
  const std::string prefix = kFolderPrefix;
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string digits = name.substr(prefix.size());
  if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *processId = std::strtoul(digits.c_str(), nullptr, 10);
  return true;
}

// Set once, before RemoveAtExit is registered, so the handler runs while it still exists.
std::filesystem::path& MadeFolder() {
  static std::filesystem::path folder;
  return folder;
}

void RemoveAtExit() {
  std::error_code ignored;
  std::filesystem::remove_all(MadeFolder(), ignored);
}

}  // namespace

void RemoveAbandonedCopyFolders(const std::filesystem::path& parent) {
  std::error_code code;
  std::filesystem::directory_iterator entries(parent, code);
  if (code) return;
  for (const std::filesystem::directory_entry& entry : entries) {
    unsigned long processId = 0;
    if (!ProcessIdOfFolder(entry.path().filename().string(), &processId)) continue;
    if (ProcessIsRunning(processId)) continue;
    std::error_code ignored;
    if (entry.is_directory(ignored)) std::filesystem::remove_all(entry.path(), ignored);
  }
}

bool PrivateCopyFolder(std::filesystem::path* folder, std::string* error) {
  static std::mutex mutex;
  const std::lock_guard<std::mutex> lock(mutex);
  std::filesystem::path& made = MadeFolder();
  if (made.empty()) {
    std::error_code code;
    const std::filesystem::path parent = std::filesystem::temp_directory_path(code);
    if (code) {
      *error = "cannot find the temporary folder: " + code.message();
      return false;
    }
    RemoveAbandonedCopyFolders(parent);
    const std::filesystem::path path =
        parent / (kFolderPrefix + std::to_string(CurrentProcessId()));
    // A folder of this name was left by an earlier process of the same id, or put there by
    // someone else: either way it is not to be trusted with code this process will run.
    std::filesystem::remove_all(path, code);
    if (!std::filesystem::create_directory(path, code)) {
      *error = "cannot make the folder '" + path.string() +
               "': " + (code ? code.message() : "it is there already");
      return false;
    }
    made = path;
    std::atexit(RemoveAtExit);
  }
  *folder = made;
  return true;
}

}  // namespace client
