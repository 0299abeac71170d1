// The call into a module this process is in, for a signal handler to name: which call, since
// when, and whether it is the calling thread's. PluginModule records every call into a module
// (plugMain, SetLogCallback) and ModuleLibrary the loading and unloading of its file, for as
// long as each runs; reading the record takes no lock and no allocation, so a signal handler
// may do it.
#pragma once

#include <cstdint>

#include "host/HostInterface.h"

namespace client {

// A call as messages name it: in plain words, to follow "its" ("identity query"), and by its
// function code's name ("QueryInfo"; empty for loading and unloading the file).
struct CallName {
  const char* plain;
  const char* code;
};

// The name of a function code; codes this host does not know share one name.
const CallName& NameOfCall(std::uint32_t code);
inline const CallName& NameOfCall(FunctionCode code) {
  return NameOfCall(static_cast<std::uint32_t>(code));
}
extern const CallName kLoadingCall;    // the module file's own start-up code
extern const CallName kUnloadingCall;  // its clean-up code
extern const CallName kLogCallbackCall;

struct CallInFlight {
  const CallName* name = nullptr;     // null: no call into a module
  std::int64_t startNanoseconds = 0;  // on std::chrono::steady_clock
};

// The latest call into a module still running on any thread.
CallInFlight CurrentModuleCall();
// The call into a module the calling thread is in (name null when none): a crash on this thread
// happened in it.
const CallName* ModuleCallOnThisThread();

// Records `name` as the call in flight while it lives, then puts back what was recorded before.
class ModuleCallScope {
 public:
  explicit ModuleCallScope(const CallName& name);
  ~ModuleCallScope();
  ModuleCallScope(const ModuleCallScope&) = delete;
  ModuleCallScope& operator=(const ModuleCallScope&) = delete;

 private:
  CallInFlight previous;
  const CallName* previousOnThread;
};

// Now on the clock startNanoseconds is read on.
std::int64_t SteadyNanoseconds();

}  // namespace client
