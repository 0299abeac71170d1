#include "tools/plughost/platform/Backtrace.h"

namespace plughost {

// Windows collects no frames yet: its crash line stands alone.
void PrepareCrashFrames() {}

int CollectCrashFrames(void*, CrashFrame*, int) {
  return 0;
}

}  // namespace plughost
