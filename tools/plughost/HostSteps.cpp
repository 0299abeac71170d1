/*
 * Holds the steps the subcommands share: start GL, load a module, resolve parameter assignments,
 * start an instance, and print values or the module's log. Each step returns an exit status that
 * is nonzero only on failure, so callers write `if (const int status = ...) return status;`.
 * Failures are reported through Fail. After a failed load or CreateInstance, the module's
 * collected log follows the error line.
 */
#include <cstdio>

#include "tools/plughost/CommandLine.h"
#include "tools/plughost/Commands.h"

namespace plughost {

int StartGL(glcontext::GLSession& gl, bool verbose) {
  std::string error;
  // Fail returns the status it is given, so this reports and returns in one step.
  if (!gl.Start(&error)) return Fail(kExitFailure, "no OpenGL 4.1 context: " + error);
  if (verbose) std::fprintf(stderr, "plughost: OpenGL %s\n", gl.Renderer().c_str());
  return kExitSuccess;
}

int LoadModule(client::PluginModule& module, const std::string& path, bool verbose) {
  // Echo is set before Load, so log lines produced while loading already stream to the terminal
  // when verbose.
  client::ModuleLog::SetEcho(verbose);
  std::string error;
  if (!module.Load(path, &error)) {
    // Fail's return value is ignored here so that the module log is printed after the error line.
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
                       std::vector<ParameterSetting>* settings) {
  std::string error;
  // Unknown names and bad values are mistakes on the command line, so they exit with kExitUsage.
  if (!ResolveSettings(module.Parameters(), assignments, settings, &error)) {
    return Fail(kExitUsage, error);
  }
  return kExitSuccess;
}

void PrintModuleLog() {
  // When echo is on, each line was printed as it arrived, and printing them again would repeat
  // them.
  if (client::ModuleLog::Echo()) return;  // already shown as it arrived
  const std::vector<std::string> lines = client::ModuleLog::Lines();
  for (const std::string& line : lines) std::fprintf(stderr, "  module log: %s\n", line.c_str());
}

int StartInstance(client::PluginModule& module, std::uint32_t width, std::uint32_t height,
                  const std::vector<ParameterSetting>& settings, std::size_t frameCount,
                  client::PluginInstance* instance) {
  const ViewportRect viewport{0, 0, width, height};
  void* handle = module.CreateInstance(viewport);
  if (!handle) {
    // Checked before printing, so the error line can say whether a log follows.
    const bool logged = !client::ModuleLog::Lines().empty();
    Fail(kExitFailure, module.DisplayName() + " could not create an instance (CreateInstance " +
                           "failed)" + (logged ? "; its log:" : "; it logged nothing"));
    PrintModuleLog();
    return kExitFailure;
  }
  *instance = client::PluginInstance(&module, handle);
  if (!module.SendHostIdentity(handle, kHostName, kHostVersion)) {
    return Fail(kExitFailure, module.DisplayName() + " refused the host identity");
  }
  std::string error;
  if (!ApplySettings(module, handle, settings, 0, frameCount, false, &error)) {
    return Fail(kExitFailure, error);
  }
  return kExitSuccess;
}

// Prints one line per parameter on stdout: text values in quotes, numbers through FormatValue, and
// "(no answer)" when reading fails.
void PrintValues(client::PluginModule& module, void* instance) {
  for (const client::ParameterInfo& parameter : module.Parameters()) {
    float value = 0.0f;
    std::string text;
    if (!module.ReadValue(instance, parameter, &value, &text)) {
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
