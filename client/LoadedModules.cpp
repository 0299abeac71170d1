#include "client/LoadedModules.h"

#include <atomic>

namespace client {

namespace {

// More modules than this at once (a long chain) leave the rest unmarked, nothing worse.
constexpr int kSlots = 32;
std::atomic<const void*> bases[kSlots] = {};
static_assert(std::atomic<const void*>::is_always_lock_free, "read from a signal handler");

}  // namespace

void NoteLoadedModule(const void* base) {
  for (std::atomic<const void*>& slot : bases) {
    const void* empty = nullptr;
    if (slot.compare_exchange_strong(empty, base)) return;
  }
}

void ForgetLoadedModule(const void* base) {
  for (std::atomic<const void*>& slot : bases) {
    const void* noted = base;
    if (slot.compare_exchange_strong(noted, nullptr)) return;
  }
}

bool IsLoadedModule(const void* base) {
  if (!base) return false;
  for (const std::atomic<const void*>& slot : bases) {
    if (slot.load() == base) return true;
  }
  return false;
}

}  // namespace client
