// The portable part of module loading: the private copy.
#include "client/ModuleLibrary.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include "client/PathText.h"
#include "client/PrivateCopyFolder.h"

namespace client {

namespace {

// A fresh name in the process's folder of private copies, with the original's extension
// (Windows loads by it).
bool PrivateCopyPath(const std::string& original, std::string* copy, std::string* error) {
  static std::random_device entropy;
  std::filesystem::path folder;
  if (!PrivateCopyFolder(&folder, error)) return false;
  std::error_code ignored;
  const std::filesystem::path extension = PathOf(original).extension();
  for (;;) {
    char name[48];
    std::snprintf(name, sizeof name, "module-copy-%08x%08x", entropy(), entropy());
    const std::filesystem::path candidate = folder / (PathOf(name) += extension);
    if (!std::filesystem::exists(candidate, ignored)) {
      *copy = TextOf(candidate);
      return true;
    }
  }
}

}  // namespace

bool ModuleLibrary::Open(const std::string& path, Loading loading, std::string* error) {
  Close();
  if (loading == Loading::kShared) return OpenFile(path, error);
  std::error_code code;
  if (!std::filesystem::is_regular_file(PathOf(path), code)) {
    *error = std::filesystem::exists(PathOf(path), code) ? "not a regular file" : "no such file";
    return false;
  }
  std::string copy;
  if (!PrivateCopyPath(path, &copy, error)) return false;
  // The copy is what the loader gets, so the copy is what OpenFile checks: the original may
  // still be changing underneath.
  if (!std::filesystem::copy_file(PathOf(path), PathOf(copy), code)) {
    *error = "cannot copy it to '" + copy + "': " + code.message();
    return false;
  }
  if (!OpenFile(copy, error)) {
    // The loader's reason names the user's file, not the copy.
    for (std::size_t at = error->find(copy); at != std::string::npos;
         at = error->find(copy, at + path.size())) {
      error->replace(at, copy.size(), path);
    }
    std::filesystem::remove(PathOf(copy), code);
    return false;
  }
  privateCopy = copy;
  return true;
}

void ModuleLibrary::Close() {
  CloseFile();
  if (!privateCopy.empty()) {
    std::error_code ignored;
    std::filesystem::remove(privateCopy, ignored);
    privateCopy.clear();
  }
}

}  // namespace client
