// Loading a module file and starting an instance of it, the way every plughost command and the
// chain do: each answers the failure as the user reads it, and prints nothing. Messages about a
// module the module's log explains further ask for that log (Failure::moduleLog).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "client/InstanceSession.h"
#include "client/PluginModule.h"
#include "tools/plughost/platform/Failure.h"

namespace plughost {

// Loads and catalogues the module at `path` (PluginModule::Load). The failure, a run failure
// with the module's log, is prefixed with `where` (naming a chain's link, or "").
bool LoadModuleFile(client::PluginModule& module, const std::string& path, client::Loading loading,
                    const std::string& where, Failure* failure);

// Starts `session` over a 0,0,width,height viewport with the settings, introduced as plughost
// (see InstanceSession::Start). When the module makes no instance the message says whether it
// logged anything, and asks for its log.
bool StartSession(client::PluginModule& module, std::uint32_t width, std::uint32_t height,
                  const std::vector<client::ParameterSetting>& settings, std::size_t frameCount,
                  client::InstanceSession* session, Failure* failure);

}  // namespace plughost
