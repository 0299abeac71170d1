#include "tools/plughost/platform/HeapUse.h"

namespace plughost {

// The C runtime's heap is the process heap here, shared with the system's DLLs and the driver;
// walking it (HeapWalk, _heapwalk) costs time in proportion to every block alive, too much to
// do between frames.
bool HeapBytesInUse(std::uint64_t* bytes) {
  (void)bytes;
  return false;
}

const char* HeapUseUnmeasuredReason() {
  return "not measured on this platform: Windows gives no cheap count of the heap in use";
}

}  // namespace plughost
