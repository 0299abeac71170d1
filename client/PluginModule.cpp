/*
 * Drives a loaded plugin module through its plugMain entry point, turning each function code's raw
 * word answers into typed results. Open loads the library and finds the entry points; Load then
 * installs the process-wide log sink, reads the identity, sends InitModule, reads the capabilities
 * and walks every parameter and its option elements. Every call goes through CallRaw. Pointer
 * answers of zero or the failure word count as none, fixed texts are scanned only to their width,
 * and list counts above a ceiling are refused. The destructor undoes Load in reverse order:
 * ReleaseModule, then the log callback, then the library.
 */
#include "client/PluginModule.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "client/ModuleCall.h"
#include "client/ModuleFile.h"
#include "host/PluginInfo.h"

namespace client {

namespace {

// More parameters or elements than this is taken as a module answering nonsense.
constexpr std::uint32_t kMaximumListSize = 4096;

// Keeps the low 32 bits of a word answer, where statuses, counts and float bits arrive; any higher
// bits are dropped.
std::uint32_t Low(HostWord word) {
  return static_cast<std::uint32_t>(word);
}

// Reads the 32 bits as a float without conversion, so the bits 0x3F800000 give 1.0; memcpy avoids
// the aliasing rules a pointer cast would break.
float FloatBits(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// A text the module answered by pointer; null and the failure word mean none.
const char* TextAt(HostWord word) {
  if (word == 0 || word == kFailureWord) return nullptr;
  return reinterpret_cast<const char*>(word);
}

// A fixed field that has no terminator when it is full.
std::string FixedText(const char* field, std::size_t width) {
  // The scan stops at the width even without a terminator: with width 4 and the bytes "abcd" the
  // result is "abcd" and the fifth byte is never read.
  std::size_t length = 0;
  while (length < width && field[length] != '\0') ++length;
  return std::string(field, length);
}

// One sink for every loaded module, since the callback cannot tell them apart; the mutex guards
// the other three fields, and lines only grow until Clear.
struct LogSink {
  std::mutex mutex;
  std::vector<std::string> lines;
  bool echo = false;
  void (*forward)(const std::string& line) = nullptr;
};

// A function-local static, built on first use, so a module that logs before any ModuleLog call
// still finds it ready.
LogSink& Sink() {
  static LogSink sink;
  return sink;
}

void ReceiveLogLine(const char* line) {
  LogSink& sink = Sink();
  std::lock_guard<std::mutex> lock(sink.mutex);
  // A null line is kept as an empty one, so the count of lines still matches the count of calls.
  sink.lines.emplace_back(line ? line : "");
  if (sink.echo) {
    // Shown one to a line: the line breaks a module ends its lines with are its own.
    const std::string& shown = sink.lines.back();
    // Only the echoed copy is trimmed; the stored line keeps its own line breaks. "ok\r\n" is
    // shown as "[module] ok".
    std::size_t length = shown.size();
    while (length > 0 && (shown[length - 1] == '\n' || shown[length - 1] == '\r')) --length;
    std::fprintf(stderr, "[module] %.*s\n", static_cast<int>(length), shown.c_str());
  }
  // The stored line is forwarded untrimmed, with whatever line breaks the module sent.
  if (sink.forward) sink.forward(sink.lines.back());
}

}  // namespace

std::string ParameterTypeName(std::uint32_t type) {
  switch (type) {
    case ParamTypeBoolean:
      return "boolean";
    case ParamTypeUnitFloat:
      return "float";
    case ParamTypeOption:
      return "option";
    case ParamTypeAltText:
      return "alt text";
    case ParamTypeText:
      return "text";
    default:
      // An unnamed code keeps its number, such as "type 7".
      return "type " + std::to_string(type);
  }
}

std::string PluginTypeName(std::uint32_t type) {
  if (type == kPluginTypeEffect) return "effect";
  if (type == kPluginTypeSource) return "source";
  return "type " + std::to_string(type);
}

void ModuleLog::SetEcho(bool echo) {
  std::lock_guard<std::mutex> lock(Sink().mutex);
  Sink().echo = echo;
}

void ModuleLog::SetForward(void (*forward)(const std::string& line)) {
  std::lock_guard<std::mutex> lock(Sink().mutex);
  Sink().forward = forward;
}

bool ModuleLog::Echo() {
  std::lock_guard<std::mutex> lock(Sink().mutex);
  return Sink().echo;
}

std::vector<std::string> ModuleLog::Lines() {
  std::lock_guard<std::mutex> lock(Sink().mutex);
  // A copy taken under the lock, so the caller can read it while modules go on logging.
  return Sink().lines;
}

std::size_t ModuleLog::Count() {
  std::lock_guard<std::mutex> lock(Sink().mutex);
  return Sink().lines.size();
}

std::vector<std::string> ModuleLog::LinesFrom(std::size_t first) {
  std::lock_guard<std::mutex> lock(Sink().mutex);
  const std::vector<std::string>& lines = Sink().lines;
  // A start at or past the end, such as the count taken before a call that logged nothing, gives
  // an empty list.
  if (first >= lines.size()) return {};
  return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end());
}

void ModuleLog::Clear() {
  std::lock_guard<std::mutex> lock(Sink().mutex);
  Sink().lines.clear();
}

HostLogCallback ModuleLog::Receiver() {
  return ReceiveLogLine;
}

// Reverse of Load: ReleaseModule goes first while our log callback is still in place to take its
// lines, then the callback is removed, and only then is the library unloaded.
PluginModule::~PluginModule() {
  if (initialised) Call(FunctionCode::ReleaseModule);
  if (logInstalled) InstallLogCallback(nullptr);
  plugMain = nullptr;
  library.Close();
}

HostWord PluginModule::Call(FunctionCode code, HostWord input, void* instance) const {
  return CallRaw(static_cast<std::uint32_t>(code), input, instance);
}

// Every call into plugMain passes here, so that a crash or a hang can be named.
HostWord PluginModule::CallRaw(std::uint32_t code, HostWord input, void* instance) const {
  const ModuleCallScope inFlight(NameOfCall(code));
  return plugMain(code, input, instance);
}

bool PluginModule::InstallLogCallback(HostLogCallback callback) const {
  if (!setLogCallback) return false;
  {
    const ModuleCallScope inFlight(kLogCallbackCall);
    setLogCallback(callback);
  }
  // Records only whether one of ours is in place now, so the destructor removes it once; the field
  // is mutable because this method is const.
  logInstalled = callback != nullptr;
  return true;
}

std::string PluginModule::DisplayName() const {
  if (!identity.name.empty()) return identity.name;
  if (!identity.identifier.empty()) return identity.identifier;
  return "the plugin";
}

bool PluginModule::Open(const std::string& file, Loading loading, std::string* error) {
  std::string reason;
  // library.Open closes any module it held first, so a second Open replaces the first.
  if (!library.Open(file, loading, &reason)) {
    *error = "cannot load module '" + file + "': " + reason;
    return false;
  }
  path = file;
  plugMain = reinterpret_cast<PlugMainFunction>(library.Symbol("plugMain"));
  if (!plugMain) {
    *error = "'" + path + "' is not a plugin module: it does not export plugMain";
    // An empty answer means no decorated plugMain was found in the file, and the plain message
    // stands.
    const std::string mangled = MangledExport(file, "plugMain");
    if (!mangled.empty()) {
      *error += ": it exports the C++ name '" + mangled + "'; declare plugMain extern \"C\"";
    }
    // Closed so Symbol answers nothing for a file that is no module; plugMain is null here, so
    // IsOpen is false too.
    library.Close();
    return false;
  }
  // Optional: null only means the module's log lines cannot be received.
  setLogCallback = reinterpret_cast<SetLogCallbackFunction>(library.Symbol("SetLogCallback"));
  return true;
}

bool PluginModule::Load(const std::string& path, std::string* error, Loading loading) {
  if (!Open(path, loading, error)) return false;
  // The result is ignored, so a module without SetLogCallback still loads.
  InstallLogCallback(ModuleLog::Receiver());
  return ReadIdentity(error) && ReadParameters(error);
}

bool PluginModule::ReadIdentity(std::string* error) {
  const auto* info = reinterpret_cast<const PluginInfoPart*>(Call(FunctionCode::QueryInfo));
  // Both null and the failure word mean no record; only past this test is the pointer read.
  if (!info || reinterpret_cast<HostWord>(info) == kFailureWord) {
    *error = "the module answers no identity (QueryInfo failed)";
    return false;
  }
  identity.identifier = FixedText(info->identifier, sizeof info->identifier);
  identity.name = FixedText(info->name, sizeof info->name);
  identity.interfaceMajor = info->interfaceMajor;
  identity.interfaceMinor = info->interfaceMinor;
  identity.pluginType = info->pluginType;

  const auto* extended =
      reinterpret_cast<const PluginExtendedInfoPart*>(Call(FunctionCode::QueryExtendedInfo));
  if (extended && reinterpret_cast<HostWord>(extended) != kFailureWord) {
    identity.hasExtendedInfo = true;
    identity.pluginMajor = extended->pluginMajor;
    identity.pluginMinor = extended->pluginMinor;
    // The texts are copied into strings now, so the identity does not rest on the module's
    // pointers later.
    if (extended->description) identity.description = extended->description;
    if (extended->about) identity.about = extended->about;
  }

  const std::uint32_t initStatus = Low(Call(FunctionCode::InitModule));
  // Set before the status check, so even a module that refused InitModule still gets ReleaseModule
  // from the destructor.
  initialised = true;
  if (initStatus != kSuccess) {
    char word[16];
    // Eight hex digits, such as 0x00000001, fit the 16-byte buffer with room for the terminator.
    std::snprintf(word, sizeof word, "0x%08X", initStatus);
    *error = DisplayName() + " refused to initialise (InitModule answered " + word + ")";
    return false;
  }

  auto capability = [this](Capability which) {
    return Low(Call(FunctionCode::QueryCapability, static_cast<HostWord>(which)));
  };
  // Only an answer of exactly 1 counts as yes; 0, failure or any other word is no.
  identity.baseCapability = capability(Capability::Base) == 1;
  identity.optionalCapability = capability(Capability::Optional) == 1;
  identity.minimumInputs = capability(Capability::MinimumInputs);
  identity.maximumInputs = capability(Capability::MaximumInputs);
  // A failed count reads as 0, so a module answering failure for both ends with (0, 0), which
  // KindOf names a source.
  if (identity.minimumInputs == kFailure) identity.minimumInputs = 0;
  if (identity.maximumInputs == kFailure) identity.maximumInputs = 0;
  return true;
}

bool PluginModule::ReadParameters(std::string* error) {
  const std::uint32_t count = Low(Call(FunctionCode::QueryParameterCount));
  // The ceiling refuses a nonsense count before the loop would make that many rounds of calls.
  if (count == kFailure || count > kMaximumListSize) {
    *error = DisplayName() + " cannot list its parameters (QueryParameterCount failed)";
    return false;
  }
  // Cleared so a second read does not append to the old list.
  parameters.clear();
  for (std::uint32_t id = 0; id < count; ++id) {
    ParameterInfo parameter;
    // Ids are the positions 0 to count - 1; the module is not asked for them.
    parameter.id = id;
    if (const char* name = TextAt(Call(FunctionCode::QueryParameterName, id))) {
      parameter.name = name;
    }
    parameter.type = Low(Call(FunctionCode::QueryParameterType, id));
    parameter.textValued = IsTextParameterType(parameter.type);
    // The same word is read as a text pointer or as float bits, depending on the type asked just
    // above.
    const HostWord defaultWord = Call(FunctionCode::QueryParameterDefault, id);
    if (parameter.textValued) {
      if (const char* text = TextAt(defaultWord)) parameter.defaultText = text;
    } else {
      parameter.defaultValue = FloatBits(Low(defaultWord));
    }
    // Seeded with 0 to 1; on failure nothing is copied, the fields keep their 0 to 1 defaults and
    // rangeAnswered records that.
    RangeQuery range{id, 0.0f, 1.0f};
    if (Low(CallWith(FunctionCode::QueryParameterRange, &range)) == kSuccess) {
      parameter.rangeMinimum = range.minimum;
      parameter.rangeMaximum = range.maximum;
    } else {
      parameter.rangeAnswered = false;
    }
    if (parameter.type == ParamTypeOption) {
      const std::uint32_t elements = Low(Call(FunctionCode::QueryElementCount, id));
      // A failed element count gives no elements, and at most kMaximumListSize are read whatever
      // the module claims; an element with no name is kept with an empty one.
      for (std::uint32_t index = 0;
           elements != kFailure && index < elements && index < kMaximumListSize; ++index) {
        ElementRef ref{id, index};
        ElementInfo element;
        if (const char* name = TextAt(CallWith(FunctionCode::QueryElementName, &ref))) {
          element.name = name;
        }
        element.value = FloatBits(Low(CallWith(FunctionCode::QueryElementValue, &ref)));
        parameter.elements.push_back(element);
      }
    }
    parameters.push_back(parameter);
  }
  return true;
}

void* PluginModule::CreateInstance(const ViewportRect& viewport) {
  // Copied because CallWith takes a non-const pointer and the caller's viewport is const.
  ViewportRect record = viewport;
  const HostWord answer = CallWith(FunctionCode::CreateInstance, &record);
  // Zero and the failure word both mean no instance, so callers need test only for null.
  if (answer == 0 || answer == kFailureWord) return nullptr;
  return reinterpret_cast<void*>(answer);
}

bool PluginModule::DestroyInstance(void* instance) {
  // Instance calls pass the instance as plugMain's third argument; the input word is unused here.
  return Low(Call(FunctionCode::DestroyInstance, 0, instance)) == kSuccess;
}

bool PluginModule::SendHostIdentity(void* instance, const char* name, const char* version) {
  HostIdentityInput record{name, version};
  return Low(CallWith(FunctionCode::SendHostIdentity, &record, instance)) == kSuccess;
}

bool PluginModule::SendHostTime(void* instance, double seconds) {
  // A local copy so its address can go as the input word.
  double time = seconds;
  return Low(CallWith(FunctionCode::SendHostTime, &time, instance)) == kSuccess;
}

bool PluginModule::ResizeInstance(void* instance, const ViewportRect& viewport) {
  ViewportRect record = viewport;
  return Low(CallWith(FunctionCode::ResizeInstance, &record, instance)) == kSuccess;
}

bool PluginModule::SendTempo(void* instance, float beatsPerMinute, float barPhase) {
  TempoInput record{beatsPerMinute, barPhase};
  return Low(CallWith(FunctionCode::SendTempo, &record, instance)) == kSuccess;
}

bool PluginModule::WriteFloat(void* instance, std::uint32_t id, float value) {
  // Zero-initialised so any part of the record not set below is 0.
  ParameterValueInput record{};
  record.id = id;
  record.value.floatValue = value;
  return Low(CallWith(FunctionCode::WriteParameter, &record, instance)) == kSuccess;
}

bool PluginModule::WriteText(void* instance, std::uint32_t id, const char* text) {
  ParameterValueInput record{};
  record.id = id;
  record.value.text = text;
  return Low(CallWith(FunctionCode::WriteParameter, &record, instance)) == kSuccess;
}

bool PluginModule::ReadValue(void* instance, const ParameterInfo& parameter, float* value,
                             std::string* text) {
  const HostWord answer = Call(FunctionCode::ReadParameter, parameter.id, instance);
  // Text-valued parameters answer a pointer, copied into `text` before returning; null or the
  // failure word means failure.
  if (parameter.textValued) {
    const char* characters = TextAt(answer);
    if (!characters) return false;
    *text = characters;
    return true;
  }
  // Float bits of 0xFFFFFFFF are a NaN no plugin stores on purpose: the failure answer.
  if (Low(answer) == kFailure) return false;
  *value = FloatBits(Low(answer));
  return true;
}

std::string PluginModule::DisplayText(void* instance, std::uint32_t id) {
  const char* text = TextAt(Call(FunctionCode::QueryParameterDisplay, id, instance));
  if (!text) return std::string();
  // Display texts are short; a missing terminator must not send us through the module.
  constexpr std::size_t kDisplayLimit = 256;
  return FixedText(text, kDisplayLimit);
}

std::uint32_t PluginModule::DrawFrame(void* instance, const FrameInput& frame) {
  // The status word comes back as the module answered it; the caller decides what it means.
  FrameInput record = frame;
  return Low(CallWith(FunctionCode::DrawFrame, &record, instance));
}

}  // namespace client
