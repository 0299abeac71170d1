// A plugin module written against the interface alone, without the framework, for answers the
// framework never gives: its base capability query answers 0 and the range query of its one
// parameter ("Amount", a float) answers failure; it makes no instance. Built again with
// BARE_MANGLED, where plugMain has C++ linkage, as a module whose author forgot extern "C"
// exports it; and with BARE_REFUSE_IDENTITY, where CreateInstance answers an instance and
// SendHostIdentity on it answers failure, as a module that will not run in a host it does not
// know. And with BARE_UNLINKED_GLEW, where it calls a GLEW function but is linked without GLEW,
// as a module that loads only in a host that happens to have GLEW loaded already.
#include <cstring>

#include "host/HostInterface.h"
#ifdef BARE_UNLINKED_GLEW
#include <GL/glew.h>
#endif

#if defined(_WIN32)
#define BARE_EXPORT __declspec(dllexport)
#else
#define BARE_EXPORT __attribute__((visibility("default")))
#endif

namespace {

const PluginInfoPart kInfo = {2, 1, {'B', 'A', 'R', 'E'}, "Plughost Bare", kPluginTypeEffect};
const PluginExtendedInfoPart kExtended = {1,       0, "answers some queries with nothing",
                                          "tests", 0, nullptr};

HostWord FloatWord(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

HostWord Capability(HostWord which) {
  if (which == 10 || which == 11) return 1;  // one input
  return 0;                                  // base and optional alike
}

#ifdef BARE_REFUSE_IDENTITY
int instanceMark = 0;  // the one instance's address, never read
#endif

HostWord Answer(std::uint32_t code, HostWord input, [[maybe_unused]] void* instance) {
  switch (static_cast<FunctionCode>(code)) {
#ifdef BARE_REFUSE_IDENTITY
    case FunctionCode::CreateInstance:  // of a viewport record
      return input ? reinterpret_cast<HostWord>(&instanceMark) : kFailureWord;
    case FunctionCode::DestroyInstance:
      return instance == &instanceMark ? kSuccess : kFailureWord;
#endif
#ifdef BARE_UNLINKED_GLEW
    case FunctionCode::DrawFrame:  // it makes no instance, so never calls; bound at load
      if (!instance) return kFailureWord;
      return glGetUniformLocation(0, "Amount") >= 0 ? kSuccess : kFailureWord;
#endif
    case FunctionCode::QueryInfo:
      return reinterpret_cast<HostWord>(&kInfo);
    case FunctionCode::QueryExtendedInfo:
      return reinterpret_cast<HostWord>(&kExtended);
    case FunctionCode::InitModule:
    case FunctionCode::ReleaseModule:
      return kSuccess;
    case FunctionCode::QueryCapability:
      return Capability(input);
    case FunctionCode::QueryParameterCount:
      return 1;
    case FunctionCode::QueryParameterName:
      return input == 0 ? reinterpret_cast<HostWord>("Amount") : kFailureWord;
    case FunctionCode::QueryParameterType:
      return input == 0 ? HostWord{ParamTypeUnitFloat} : kFailureWord;
    case FunctionCode::QueryParameterDefault:
      return input == 0 ? FloatWord(0.5f) : kFailureWord;
    default:
      return kFailureWord;  // QueryParameterRange among them
  }
}

}  // namespace

#ifdef BARE_MANGLED
BARE_EXPORT HostWord plugMain(std::uint32_t code, HostWord input, void* instance) {
  return Answer(code, input, instance);
}
#else
extern "C" BARE_EXPORT HostWord plugMain(std::uint32_t code, HostWord input, void* instance) {
  return Answer(code, input, instance);
}
#endif
