/*
 * Opens the module's private copy through the client library and counts a missing log callback as
 * a load error. Host log lines from every LoadedModule go into one process-wide list. Module paths
 * come from build-defined macros; on Windows, relative paths are resolved beside the test program.
 */
#include "tests/support/LoadedModule.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace testsupport {

namespace {

// A plain function that can be passed as the module's callback; it appends to the one list shared
// by every LoadedModule.
void AppendLogLine(const char* line) {
  LoadedModule::logLines().emplace_back(line);
}

#if defined(_WIN32)
// A relative module path names a file beside the test program, where the build puts the DLLs.
std::string BesideProgram(const std::string& path) {
  // Absolute paths pass through unchanged, for example "/x.so", "\x.dll" or "C:\x.dll".
  if (path.size() > 1 && (path[0] == '/' || path[0] == '\\' || path[1] == ':')) return path;
  char program[MAX_PATH + 1] = {};
  GetModuleFileNameA(nullptr, program, MAX_PATH);
  const std::string programPath(program);
  // Keeps the directory up to its last separator: "D:\b\t.exe" with "v.dll" gives "D:\b\v.dll".
  return programPath.substr(0, programPath.find_last_of("\\/") + 1) + path;
}
#else
std::string BesideProgram(const std::string& path) {
  return path;
}
#endif

}  // namespace

LoadedModule::LoadedModule(const std::string& path) {
  // Even when opening succeeds, a module without a log callback leaves error() holding that
  // reason.
  if (module.Open(path, client::Loading::kPrivateCopy, &loadError) && !module.HasLogCallback()) {
    loadError = "module lacks SetLogCallback";
  }
}

void LoadedModule::CaptureLog(bool on) {
  module.InstallLogCallback(on ? AppendLogLine : nullptr);
}

std::vector<std::string>& LoadedModule::logLines() {
  static std::vector<std::string> lines;
  return lines;
}

void* LoadedModule::CreateInstance(std::uint32_t width, std::uint32_t height) const {
  ViewportRect viewport{0, 0, width, height};
  const HostWord answer = Call(FunctionCode::CreateInstance, &viewport);
  // Both the failure word and 0 mean no instance; any other answer is the instance pointer.
  if (answer == kFailureWord || answer == 0) return nullptr;
  return reinterpret_cast<void*>(answer);
}

std::string VexModulePath() {
  return BesideProgram(VEX_MODULE_PATH);
}
std::string GlyphModulePath() {
  return BesideProgram(VEX_GLYPH_MODULE_PATH);
}
std::string TestPluginModulePath() {
  return BesideProgram(TEST_PLUGIN_MODULE_PATH);
}

}  // namespace testsupport
