// A plugin module that crashes in its first call, the identity query: it writes through a null
// pointer that the compiler cannot see is null, in a function of its own that the file exports
// (default visibility, never inlined), so that a backtrace can name it.
#include "host/Exports.h"

namespace crashplugin {

int* volatile nowhere = nullptr;

VEX_EXPORT __attribute__((noinline)) void WriteThroughNowhere() {
  *nowhere = 1;
}

}  // namespace crashplugin

extern "C" VEX_EXPORT HostWord plugMain(std::uint32_t, HostWord, void*) {
  crashplugin::WriteThroughNowhere();
  return 0;
}
