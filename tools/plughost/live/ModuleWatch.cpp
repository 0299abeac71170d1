#include "tools/plughost/live/ModuleWatch.h"

namespace plughost {

namespace {

constexpr auto kLookInterval = std::chrono::milliseconds(250);

}  // namespace

void ModuleWatch::Start(const std::string& modulePath) {
  path = modulePath;
  loaded = Look();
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
