// Loads a built plugin module for a test as a host does, through the client library, and calls
// its two entry points. Each LoadedModule loads its own private copy of the file, so
// module-wide state (prototype, GL loading flags, log callback) starts fresh for every test that
// makes one. Nothing is called on loading or unloading: each test sends what it tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "client/PluginModule.h"
#include "host/HostInterface.h"

namespace testsupport {

// The bits of a float as they travel in the low half of a HostWord.
inline std::uint32_t BitsOf(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}
// The float whose bits a module answered in the low half of a HostWord.
inline float FloatOf(HostWord word) {
  const std::uint32_t bits = static_cast<std::uint32_t>(word);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

class LoadedModule {
 public:
  // `path` is the built module; the copy is removed when this object ends.
  explicit LoadedModule(const std::string& path);
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  bool ok() const { return module.IsOpen(); }
  const std::string& error() const { return loadError; }

  HostWord Call(FunctionCode code, HostWord input = 0, void* instance = nullptr) const {
    return module.Call(code, input, instance);
  }
  HostWord CallRaw(std::uint32_t code, HostWord input = 0, void* instance = nullptr) const {
    return module.CallRaw(code, input, instance);
  }
  template <typename Record>
  HostWord Call(FunctionCode code, Record* record, void* instance = nullptr) const {
    return module.CallWith(code, record, instance);
  }
  static std::uint32_t Low(HostWord word) { return static_cast<std::uint32_t>(word); }

  // Installs a callback that appends every host-log line to logLines() (or removes it).
  void CaptureLog(bool on = true);
  static std::vector<std::string>& logLines();

  // A symbol of the loaded copy, for test modules that export more than the two entry points.
  void* Symbol(const char* name) const { return module.Symbol(name); }

  // CreateInstance with a 0,0,width,height viewport; null on failure.
  void* CreateInstance(std::uint32_t width = 64, std::uint32_t height = 64) const;

 private:
  client::PluginModule module;
  std::string loadError;
};

// Paths of the built modules, passed in by the build.
std::string VexModulePath();
std::string GlyphModulePath();
std::string TestPluginModulePath();

}  // namespace testsupport
