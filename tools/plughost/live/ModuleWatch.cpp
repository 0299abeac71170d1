#include "tools/plughost/live/ModuleWatch.h"

#include <random>

namespace plughost {

namespace {

constexpr auto kLookInterval = std::chrono::milliseconds(250);

}  // namespace

ModuleWatch::~ModuleWatch() {
  if (folder.empty()) return;
  std::error_code code;
  std::filesystem::remove_all(folder, code);
}

bool ModuleWatch::Start(const std::string& modulePath, std::string* error) {
  path = modulePath;
  std::error_code code;
  const std::filesystem::path temporary = std::filesystem::temp_directory_path(code);
  if (code) {
    *error = "no temporary folder for the module's copies: " + code.message();
    return false;
  }
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate =
        temporary / ("plughost-live-" + std::to_string(random() % 100000000u));
    if (std::filesystem::create_directory(candidate, code)) {
      folder = candidate;
      break;
    }
  }
  if (folder.empty()) {
    *error = "cannot make a folder for the module's copies in '" + temporary.string() + "'";
    return false;
  }
  loaded = Look();
  return true;
}

bool ModuleWatch::MakeCopy(std::string* copyPath, std::string* error) {
  const FileState state = Look();
  const std::filesystem::path copy =
      folder / (std::to_string(++copies) + "-" + std::filesystem::path(path).filename().string());
  std::error_code code;
  if (!std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing,
                                  code)) {
    *error = "cannot copy module '" + path + "': " + code.message();
    return false;
  }
  loaded = state;
  *copyPath = copy.string();
  return true;
}

void ModuleWatch::RemoveCopy(const std::string& copyPath) {
  std::error_code code;
  std::filesystem::remove(copyPath, code);
}

ModuleWatch::FileState ModuleWatch::Look() const {
  FileState state;
  std::error_code code;
  state.modified = std::filesystem::last_write_time(path, code);
  if (code) return state;
  state.size = std::filesystem::file_size(path, code);
  state.present = !code;
  return state;
}

bool ModuleWatch::Changed() {
  const auto now = std::chrono::steady_clock::now();
  if (now < nextLook) return false;
  nextLook = now + kLookInterval;
  const FileState state = Look();
  if (state == loaded) {
    changeSeen = false;
    return false;
  }
  if (!changeSeen || !(state == pending) || !state.present) {
    changeSeen = true;
    pending = state;
    return false;
  }
  changeSeen = false;
  loaded = state;
  return true;
}

}  // namespace plughost
