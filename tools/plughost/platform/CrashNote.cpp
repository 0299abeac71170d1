#include "tools/plughost/platform/CrashNote.h"

#include <atomic>
#include <cstring>

namespace plughost {

namespace {

constexpr std::size_t kNoteBytes = 320;

// Two buffers: the note is written into the one the handler is not pointed at, then the
// pointer moves, so that the handler never reads a half-written note.
char notes[2][kNoteBytes] = {{0}, {0}};
std::atomic<const char*> current{notes[0]};
static_assert(std::atomic<const char*>::is_always_lock_free, "read from a crash handler");

}  // namespace

void SetCrashNote(const std::string& text) {
  char* next = current.load() == notes[0] ? notes[1] : notes[0];
  const std::size_t length = text.size() < kNoteBytes - 1 ? text.size() : kNoteBytes - 1;
  std::memcpy(next, text.data(), length);
  next[length] = '\0';
  current.store(next);
}

void ClearCrashNote() {
  SetCrashNote("");
}

const char* CrashNote() {
  return current.load();
}

}  // namespace plughost
