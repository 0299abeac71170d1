/*
 * Keeps registered temporary files and children in fixed static tables of 32 slots each, claimed
 * by compare-and-swap so two registrations never take one slot. A file slot goes free, filling,
 * held: the path is copied while filling and only held slots reach ForEachTemporaryFile, so a
 * handler never reads a half-copied path. A child slot holds the process id itself, 0 meaning
 * free.
 */
#include "tools/plughost/platform/Leftovers.h"

#include <atomic>
#include <cstring>

namespace plughost {

namespace {

// More outputs or children at once than any command has.
constexpr int kFileSlots = 32;
constexpr int kChildSlots = 32;
constexpr std::size_t kLongestPath = 4096;

// A slot is free, being filled, or holding a path a handler may read.
enum SlotState : int { kFree = 0, kFilling = 1, kHeld = 2 };

struct FileSlot {
  std::atomic<int> state{kFree};
  char path[kLongestPath];
};
FileSlot files[kFileSlots];

std::atomic<long> children[kChildSlots];  // 0: free
static_assert(std::atomic<long>::is_always_lock_free, "read from a signal handler");

}  // namespace

int RegisterTemporaryFile(const std::string& path) {
  // The path and its terminating NUL must fit in 4096 bytes, so a path of 4096 bytes or more is
  // refused.
  if (path.size() >= kLongestPath) return -1;
  for (int slot = 0; slot < kFileSlots; ++slot) {
    int free = kFree;
    if (!files[slot].state.compare_exchange_strong(free, kFilling)) continue;
    std::memcpy(files[slot].path, path.c_str(), path.size() + 1);
    files[slot].state = kHeld;
    return slot;
  }
  return -1;
}

void ForgetTemporaryFile(int slot) {
  if (slot >= 0 && slot < kFileSlots) files[slot].state = kFree;
}

int RegisterChild(long processId) {
  for (int slot = 0; slot < kChildSlots; ++slot) {
    long free = 0;
    if (children[slot].compare_exchange_strong(free, processId)) return slot;
  }
  return -1;
}

void ForgetChild(int slot) {
  if (slot >= 0 && slot < kChildSlots) children[slot] = 0;
}

void ForEachTemporaryFile(void (*remove)(const char* path)) {
  for (FileSlot& slot : files) {
    if (slot.state == kHeld) remove(slot.path);
  }
}

void ForEachChild(void (*end)(long processId)) {
  for (std::atomic<long>& child : children) {
    const long processId = child;
    if (processId != 0) end(processId);
  }
}

}  // namespace plughost
