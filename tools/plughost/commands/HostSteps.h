// The host steps the subcommands share: the GL context, loading and cataloguing a module,
// resolving --set assignments, starting an instance, and printing values and the module's log.
// Each prints its own error line and answers an exit status (kExitSuccess when it worked).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "client/InstanceSession.h"
#include "client/PluginModule.h"
#include "tools/glcontext/GLContext.h"
#include "tools/plughost/chain/Chain.h"
#include "tools/plughost/chain/ParameterSettings.h"
#include "tools/plughost/cli/ChainOptions.h"
#include "tools/plughost/platform/Failure.h"

namespace plughost {

// The display and an OpenGL 4.1 core context, current on this thread; names the renderer on
// standard error when `verbose`.
int StartGL(glcontext::GLSession& gl, bool verbose);
// After a module loads, with `verbose`: says so when the module exports no log callback.
void NoteWhenItCannotLog(const client::PluginModule& module, bool verbose);
// Load and catalogue the module, then resolve the --set assignments against it.
int LoadModule(client::PluginModule& module, const std::string& path, bool verbose);
// Loads the chain's links (Chain::Load), each file as `loading` says, and checks the later
// links' input counts (a wrong count exit 2).
int LoadLinks(Chain& chain, const std::vector<LinkRequest>& requests, bool verbose,
              client::Loading loading);
// The chain a command line asks for (ReadChainRequest, a wrong one exit 2), loaded by LoadLinks.
int LoadChain(Chain& chain, const ChainOptions& options, const std::string& firstModule,
              bool verbose);
int ResolveAssignments(const client::PluginModule& module,
                       const std::vector<std::string>& assignments,
                       std::vector<client::ParameterSetting>* settings);
// Starts `session` over a 0,0,width,height viewport with the settings (see
// InstanceSession::Start). When the module makes no instance the message carries its log lines.
int StartInstance(client::PluginModule& module, std::uint32_t width, std::uint32_t height,
                  const std::vector<client::ParameterSetting>& settings, std::size_t frameCount,
                  client::InstanceSession* session);
// Starts every link of `chain` (Chain::Start).
int StartChain(Chain& chain, std::uint32_t width, std::uint32_t height,
               glcontext::ColorFormat format, std::size_t frameCount);
// Prints "plughost: MESSAGE" (unless the message is empty) and the module's log when the
// failure asks for it; answers the exit status of the failure's kind.
int Report(const Failure& failure);
// Prints every parameter as the instance reads it back (ReadParameter), one per line.
void PrintValues(const client::InstanceSession& session);
// The module's log lines (since load) after a failure message, indented.
void PrintModuleLog();

}  // namespace plughost
