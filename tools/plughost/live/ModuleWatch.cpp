/*
 * Polls the module file's modification time and size at most every 250 ms. Changed reports a new
 * state only after two looks in a row agreed on it, and Start and NoteLoaded set the state that
 * later looks are compared against.
 */
#include "tools/plughost/live/ModuleWatch.h"

#include "client/PathText.h"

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
  state.modified = std::filesystem::last_write_time(client::PathOf(path), code);
  if (code) return state;
  state.size = std::filesystem::file_size(client::PathOf(path), code);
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
  // A missing file never counts as a change, and a state that differs from the one seen at the
  // last look starts the wait over.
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
