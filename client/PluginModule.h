// The host side of the interface, for every program here that drives a module (plughost, the
// tests, the bench, the fuzzer): a plugin module driven through its exported plugMain and
// SetLogCallback only. Open loads it and finds the entry points; Load also reads its identity
// and whole parameter catalogue from its own answers; the typed calls wrap the function codes
// one by one, and Call reaches any code raw. Nothing here knows any particular plugin.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/ModuleLibrary.h"
#include "host/HostInterface.h"

namespace client {

struct ElementInfo {
  std::string name;
  float value = 0.0f;
};

struct ParameterInfo {
  std::uint32_t id = 0;
  std::string name;
  std::uint32_t type = 0;
  bool textValued = false;
  float defaultValue = 0.0f;
  std::string defaultText;
  // The range QueryParameterRange answered; 0 to 1 assumed when it answered failure.
  float rangeMinimum = 0.0f;
  float rangeMaximum = 1.0f;
  bool rangeAnswered = true;
  std::vector<ElementInfo> elements;  // option parameters only
};

struct ModuleIdentity {
  std::string identifier;
  std::string name;
  std::uint32_t interfaceMajor = 0;
  std::uint32_t interfaceMinor = 0;
  std::uint32_t pluginType = 0;
  bool hasExtendedInfo = false;
  std::uint32_t pluginMajor = 0;
  std::uint32_t pluginMinor = 0;
  std::string description;
  std::string about;
  std::uint32_t minimumInputs = 0;
  std::uint32_t maximumInputs = 0;
  bool baseCapability = false;
  bool optionalCapability = false;
};

// "boolean", "float", "option", "text", "alt text", or "type N" for a code this host does not
// name.
std::string ParameterTypeName(std::uint32_t type);
// "effect" for type 0, "source" for type 1, "type N" otherwise.
std::string PluginTypeName(std::uint32_t type);

// The module's host-log lines. The log callback has no context pointer, so the sink is
// process-wide; `echo` copies each line to standard error as it arrives (--verbose).
class ModuleLog {
 public:
  static void SetEcho(bool echo);
  static bool Echo();
  // Also hands each line to `forward` as it arrives (null: to none), such as a child process
  // passing the lines on to its parent. Called with the log's lock held: it must not log.
  static void SetForward(void (*forward)(const std::string& line));
  static std::vector<std::string> Lines();
  // How many lines have come so far, and those from line `first` on: what a module logged
  // during a call is LinesFrom(the count before it).
  static std::size_t Count();
  static std::vector<std::string> LinesFrom(std::size_t first);
  static void Clear();
  // The callback Load installs, which adds to Lines(): for a caller that installed another one
  // for a while to put back.
  static HostLogCallback Receiver();
};

class PluginModule {
 public:
  PluginModule() = default;
  // Releases the module (ReleaseModule) when Load initialised it, and unloads it. Instances
  // must be gone by then.
  ~PluginModule();
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  // Loads the file and finds plugMain (required) and SetLogCallback (optional), calling
  // neither. False with one line of reason when the file is no module.
  bool Open(const std::string& path, Loading loading, std::string* error);
  // Open, then installs the log sink (ModuleLog) and reads QueryInfo, QueryExtendedInfo,
  // InitModule, the capabilities and every parameter. False with one line of reason when any
  // required step fails.
  bool Load(const std::string& path, std::string* error, Loading loading = Loading::kShared);

  // Any function code, as the module answers it.
  HostWord Call(FunctionCode code, HostWord input = 0, void* instance = nullptr) const;
  HostWord CallRaw(std::uint32_t code, HostWord input = 0, void* instance = nullptr) const;
  template <typename Record>
  HostWord CallWith(FunctionCode code, Record* record, void* instance = nullptr) const {
    return Call(code, reinterpret_cast<HostWord>(record), instance);
  }
  // Installs `callback` as the module's log sink (null removes it); false when the module
  // exports no SetLogCallback.
  bool InstallLogCallback(HostLogCallback callback) const;
  // Another exported symbol of the module, or null.
  void* Symbol(const char* name) const { return library.Symbol(name); }
  bool IsOpen() const { return plugMain != nullptr; }
  // The file Open was given (not a private copy's path): to load the same module again.
  const std::string& Path() const { return path; }

  const ModuleIdentity& Identity() const { return identity; }
  const std::vector<ParameterInfo>& Parameters() const { return parameters; }
  // The plugin's name for messages: its registered name, else its identifier.
  std::string DisplayName() const;
  bool HasLogCallback() const { return setLogCallback != nullptr; }

  // Instance operations. `instance` is what CreateInstance answered.
  void* CreateInstance(const ViewportRect& viewport);
  bool DestroyInstance(void* instance);
  bool SendHostIdentity(void* instance, const char* name, const char* version);
  bool SendHostTime(void* instance, double seconds);
  // SendTempo: beats per minute and where in the bar (0 to 1) this frame falls.
  bool SendTempo(void* instance, float beatsPerMinute, float barPhase);
  bool ResizeInstance(void* instance, const ViewportRect& viewport);
  bool WriteFloat(void* instance, std::uint32_t id, float value);
  bool WriteText(void* instance, std::uint32_t id, const char* text);
  // The instance's current value (ReadParameter): `value` for float-valued parameters, `text`
  // for text-valued ones. False when the module answers failure.
  bool ReadValue(void* instance, const ParameterInfo& parameter, float* value, std::string* text);
  // QueryParameterDisplay; empty when the module offers none.
  std::string DisplayText(void* instance, std::uint32_t id);
  // DrawFrame's status word.
  std::uint32_t DrawFrame(void* instance, const FrameInput& frame);

 private:
  bool ReadIdentity(std::string* error);
  bool ReadParameters(std::string* error);

  ModuleLibrary library;
  std::string path;
  PlugMainFunction plugMain = nullptr;
  SetLogCallbackFunction setLogCallback = nullptr;
  mutable bool logInstalled = false;  // a callback of ours is installed: removed before unloading
  bool initialised = false;           // InitModule was sent: ReleaseModule is owed before unloading
  ModuleIdentity identity;
  std::vector<ParameterInfo> parameters;
};

}  // namespace client
