// How many bytes the process's C heap holds allocated right now, as its allocator counts them:
// every malloc and operator new of plughost, the module and the GL driver alike, whatever the
// module was built with. Cheap enough to ask between frames. Where the allocator gives no such
// count, HeapBytesInUse answers false and HeapUseUnmeasuredReason says why, for a skip.
#pragma once

#include <cstdint>

namespace plughost {

bool HeapBytesInUse(std::uint64_t* bytes);
// One line for a check that cannot measure here ("no cheap count of the heap on Windows").
const char* HeapUseUnmeasuredReason();

}  // namespace plughost
