// What plughost tells a module about itself: the host name and version every instance it
// starts is introduced with (SendHostIdentity), and the version `plughost --version` prints.
#pragma once

#include "VexVersion.h"
#include "client/InstanceSession.h"

namespace plughost {

constexpr const char* kHostName = "plughost";
constexpr const char* kHostVersion = VEX_VERSION;
constexpr client::HostIdentity kHostIdentity{kHostName, kHostVersion};

}  // namespace plughost
