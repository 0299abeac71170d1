// The subcommands of plughost, each declared on a CLI11 app with the run that reads what was
// declared, and the host steps they share.
#pragma once

#include <string>
#include <vector>

#include "VexVersion.h"
#include "client/InstanceSession.h"
#include "client/PluginModule.h"
#include "host/HostInterface.h"
#include "tools/glcontext/GLContext.h"
#include "tools/plughost/CommandLine.h"
#include "tools/plughost/ParameterSettings.h"

namespace plughost {

constexpr const char* kHostName = "plughost";
constexpr const char* kHostVersion = VEX_VERSION;
constexpr client::HostIdentity kHostIdentity{kHostName, kHostVersion};

// Each subcommand's declaration (see Subcommand in CommandLine.h): its arguments and options
// on `command`, and the run that reads them.
CommandRun DeclareInfo(CLI::App& command);
CommandRun DeclareRender(CLI::App& command);
CommandRun DeclareVideo(CLI::App& command);
CommandRun DeclareBench(CLI::App& command);
CommandRun DeclareSheet(CLI::App& command);
CommandRun DeclareCheck(CLI::App& command);
CommandRun DeclareLive(CLI::App& command);  // only where GLFW and Dear ImGui are
CommandRun DeclareNew(CLI::App& command);

// Host steps shared by the subcommands; each prints its own error line and answers an exit
// status (kExitSuccess when it worked).

// The display and an OpenGL 4.1 core context, current on this thread; names the renderer on
// standard error when `verbose`.
int StartGL(glcontext::GLSession& gl, bool verbose);
// Load and catalogue the module, then resolve the --set assignments against it.
int LoadModule(client::PluginModule& module, const std::string& path, bool verbose);
int ResolveAssignments(const client::PluginModule& module,
                       const std::vector<std::string>& assignments,
                       std::vector<client::ParameterSetting>* settings);
// Starts `session` over a 0,0,width,height viewport with the settings (see
// InstanceSession::Start). When the module makes no instance the message carries its log lines.
int StartInstance(client::PluginModule& module, std::uint32_t width, std::uint32_t height,
                  const std::vector<client::ParameterSetting>& settings, std::size_t frameCount,
                  client::InstanceSession* session);
// Prints every parameter as the instance reads it back (ReadParameter), one per line.
void PrintValues(const client::InstanceSession& session);
// The module's log lines (since load) after a failure message, indented.
void PrintModuleLog();

}  // namespace plughost
