#include "tools/plughost/commands/HostSteps.h"

#include <cstdio>

#include "tools/plughost/cli/CommandLine.h"
#include "tools/plughost/cli/Commands.h"
#include "tools/plughost/platform/Terminal.h"

namespace plughost {

int StartGL(glcontext::GLSession& gl, bool verbose) {
  std::string error;
  if (!gl.Start(&error)) return Fail(kExitFailure, "no OpenGL 4.1 context: " + error);
  if (verbose) std::fprintf(stderr, "plughost: OpenGL %s\n", gl.Renderer().c_str());
  return kExitSuccess;
}

int LoadModule(client::PluginModule& module, const std::string& path, bool verbose) {
  client::ModuleLog::SetEcho(verbose);
  std::string error;
  if (!module.Load(path, &error)) {
    Fail(kExitFailure, error);
    PrintModuleLog();
    return kExitFailure;
  }
  if (verbose && !module.HasLogCallback()) {
    std::fprintf(stderr, "plughost: %s exports no SetLogCallback; it cannot log\n",
                 module.DisplayName().c_str());
  }
  return kExitSuccess;
}

int ResolveAssignments(const client::PluginModule& module,
                       const std::vector<std::string>& assignments,
                       std::vector<client::ParameterSetting>* settings) {
  std::string error;
  if (!ResolveSettings(module.Parameters(), assignments, settings, &error)) {
    return Fail(kExitUsage, error);
  }
  return kExitSuccess;
}

int Report(const Failure& failure) {
  int status = kExitFailure;
  switch (failure.kind) {
    case FailureKind::kRun:
      break;
    case FailureKind::kUsage:
      status = kExitUsage;
      break;
    case FailureKind::kDamagedInput:
      status = kExitDamagedInput;
      break;
    case FailureKind::kInterrupted:
      status = InterruptedExitStatus();
      break;
  }
  Fail(status, failure.message);
  if (failure.moduleLog) PrintModuleLog();
  return status;
}

void PrintModuleLog() {
  if (client::ModuleLog::Echo()) return;  // already shown as it arrived
  const std::vector<std::string> lines = client::ModuleLog::Lines();
  for (const std::string& line : lines) std::fprintf(stderr, "  module log: %s\n", line.c_str());
}

int StartInstance(client::PluginModule& module, std::uint32_t width, std::uint32_t height,
                  const std::vector<client::ParameterSetting>& settings, std::size_t frameCount,
                  client::InstanceSession* session) {
  std::string error;
  const client::StartStatus started =
      session->Start(module, {0, 0, width, height}, kHostIdentity, settings, frameCount, &error);
  if (started == client::StartStatus::kStarted) return kExitSuccess;
  if (started != client::StartStatus::kNotCreated) return Fail(kExitFailure, error);
  const bool logged = !client::ModuleLog::Lines().empty();
  Fail(kExitFailure, error + (logged ? "; its log:" : "; it logged nothing"));
  PrintModuleLog();
  return kExitFailure;
}

void PrintValues(const client::InstanceSession& session) {
  for (const client::ParameterInfo& parameter : session.Module().Parameters()) {
    float value = 0.0f;
    std::string text;
    if (!session.ReadValue(parameter, &value, &text)) {
      std::printf("%s = (no answer)\n", parameter.name.c_str());
    } else if (parameter.textValued) {
      std::printf("%s = \"%s\"\n", parameter.name.c_str(), text.c_str());
    } else {
      std::printf("%s = %s\n", parameter.name.c_str(), FormatValue(parameter, value).c_str());
    }
  }
  std::fflush(stdout);
}

}  // namespace plughost
