// A plugin module that crashes in its first call, the identity query: it writes through a null
// pointer that the compiler cannot see is null.
#include "host/Exports.h"

namespace {
int* volatile nowhere = nullptr;
}

extern "C" VEX_EXPORT HostWord plugMain(std::uint32_t, HostWord, void*) {
  *nowhere = 1;
  return 0;
}
