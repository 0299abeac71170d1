#include "tools/plughost/platform/ProcessSetup.h"

namespace plughost {

// A POSIX terminal takes the bytes as they are, and a crash shows no dialog.
void SetUpProcess() {}

}  // namespace plughost
