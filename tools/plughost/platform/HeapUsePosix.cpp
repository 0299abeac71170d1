#include "tools/plughost/platform/HeapUse.h"

// A sanitizer's runtime replaces malloc and counts what it hands out; glibc's allocator counts
// its arenas (mallinfo2, glibc 2.33 and later: the older mallinfo's int fields wrap at 2 GB).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PLUGHOST_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define PLUGHOST_SANITIZER_HEAP 1
#endif
#endif

#if defined(PLUGHOST_SANITIZER_HEAP)
#include <sanitizer/allocator_interface.h>
#elif defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
#include <malloc.h>
#define PLUGHOST_MALLINFO2 1
#endif

namespace plughost {

bool HeapBytesInUse(std::uint64_t* bytes) {
#if defined(PLUGHOST_SANITIZER_HEAP)
  *bytes = __sanitizer_get_current_allocated_bytes();
  return true;
#elif defined(PLUGHOST_MALLINFO2)
  // Chunks in use in every arena, and the large blocks the allocator maps on their own.
  const struct mallinfo2 info = mallinfo2();
  *bytes = info.uordblks + info.hblkhd;
  return true;
#else
  (void)bytes;
  return false;
#endif
}

const char* HeapUseUnmeasuredReason() {
  return "not measured on this platform: its C library gives no count of the heap in use";
}

}  // namespace plughost
