// The subcommands of plughost, each declared on a CLI11 app with the run that reads what was
// declared; the host steps they share are in HostSteps.h.
#pragma once

#include <string>
#include <vector>

#include "client/InstanceSession.h"
#include "client/PluginModule.h"
#include "host/HostInterface.h"
#include "tools/glcontext/GLContext.h"
#include "tools/plughost/chain/ParameterSettings.h"
#include "tools/plughost/cli/CommandLine.h"
#include "tools/plughost/commands/HostSteps.h"
#include "tools/plughost/platform/PlughostIdentity.h"

namespace plughost {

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

}  // namespace plughost
