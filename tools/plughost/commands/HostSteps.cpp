/*
 * Wraps the host steps the subcommands share so that those returning an int give an exit status: 0
 * on success, or a failure's status after its one error line is printed through Fail or Report.
 * LoadModule and LoadLinks set the module log's echo from `verbose` before anything loads, which
 * is what lets PrintModuleLog later skip lines that were already shown. Report is the shared path
 * from a Failure's kind to an exit status.
 */
#include "tools/plughost/commands/HostSteps.h"

#include <cstdio>

#include "tools/plughost/chain/ModuleBringUp.h"
#include "tools/plughost/cli/CommandLine.h"
#include "tools/plughost/commands/Commands.h"
#include "tools/plughost/platform/Signals.h"

namespace plughost {

int StartGL(glcontext::GLSession& gl, bool verbose) {
  std::string error;
  // A missing GL context is a failed run (1) here, not a usage error (2).
  if (!gl.Start(&error)) return Fail(kExitFailure, "no OpenGL 4.1 context: " + error);
  if (verbose) std::fprintf(stderr, "plughost: OpenGL %s\n", gl.Renderer().c_str());
  return kExitSuccess;
}

void NoteWhenItCannotLog(const client::PluginModule& module, bool verbose) {
  if (verbose && !module.HasLogCallback()) {
    std::fprintf(stderr, "plughost: %s exports no SetLogCallback; it cannot log\n",
                 module.DisplayName().c_str());
  }
}

int LoadModule(client::PluginModule& module, const std::string& path, bool verbose) {
  // Set before loading, so log lines the module sends while it loads are echoed or kept according
  // to `verbose`.
  client::ModuleLog::SetEcho(verbose);
  Failure failure;
  if (!LoadModuleFile(module, path, client::Loading::kShared, "", &failure)) {
    return Report(failure);
  }
  NoteWhenItCannotLog(module, verbose);
  return kExitSuccess;
}

int LoadLinks(Chain& chain, const std::vector<LinkRequest>& requests, bool verbose,
              client::Loading loading) {
  client::ModuleLog::SetEcho(verbose);
  Failure failure;
  // Called for each loaded link, so a module without a log callback is noted once per link, and
  // only when verbose.
  const auto loaded = [verbose](const client::PluginModule& module) {
    NoteWhenItCannotLog(module, verbose);
  };
  // A load failure keeps the status of its kind through Report; the input-count check after it
  // only runs on a fully loaded chain.
  if (!chain.Load(requests, loading, loaded, &failure)) return Report(failure);
  std::string error;
  // A link whose input count does not fit the chain is treated as a wrong command line (2).
  if (!chain.CheckLaterInputCounts(&error)) return Fail(kExitUsage, error);
  return kExitSuccess;
}

int LoadChain(Chain& chain, const ChainOptions& options, const std::string& firstModule,
              bool verbose) {
  std::vector<LinkRequest> requests;
  std::string error;
  if (!ReadChainRequest(options, firstModule, &requests, &error)) return Fail(kExitUsage, error);
  return LoadLinks(chain, requests, verbose, client::Loading::kShared);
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

// kRun keeps 1, and kInterrupted takes whatever InterruptedExitStatus gives. An empty message
// prints nothing, but the status is still returned, and the module log is printed after the
// message.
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
  if (!failure.message.empty()) Fail(status, failure.message);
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
  Failure failure;
  if (StartSession(module, width, height, settings, frameCount, session, &failure)) {
    return kExitSuccess;
  }
  return Report(failure);
}

int StartChain(Chain& chain, std::uint32_t width, std::uint32_t height,
               glcontext::ColorFormat format, std::size_t frameCount) {
  Failure failure;
  if (!chain.Start(width, height, format, frameCount, &failure)) return Report(failure);
  return kExitSuccess;
}

void PrintValues(const client::InstanceSession& session) {
  for (const client::ParameterInfo& parameter : session.Module().Parameters()) {
    float value = 0.0f;
    std::string text;
    // A parameter whose value cannot be read is printed as having no answer, and the others are
    // still listed.
    if (!session.ReadValue(parameter, &value, &text)) {
      std::printf("%s = (no answer)\n", parameter.name.c_str());
    } else if (parameter.textValued) {
      std::printf("%s = \"%s\"\n", parameter.name.c_str(), text.c_str());
    } else {
      // FormatValue decides how each numeric value is shown.
      std::printf("%s = %s\n", parameter.name.c_str(), FormatValue(parameter, value).c_str());
    }
  }
  std::fflush(stdout);
}

}  // namespace plughost
