/*
 * Names each module entry point code for messages and records which module call is running, so
 * that a crash or hang report can name it and tell how long it has run. ModuleCallScope sets the
 * process-wide name and start time, and the calling thread's own name, when it is built, and puts
 * back the previous ones when it is destroyed, so nested scopes unwind to the outer call. Readers
 * use CurrentModuleCall and ModuleCallOnThisThread; everything they read is a lock-free atomic or
 * a constant-initialised thread-local.
 */
#include "client/ModuleCall.h"

#include <atomic>
#include <chrono>

namespace client {

namespace {

// Pairs a function code with the CallName that messages use for it.
struct NamedCode {
  FunctionCode code;
  CallName name;
};

// Searched front to back by NameOfCall, so the order carries no meaning. A code absent from the
// table gets kUnknownCode.
constexpr NamedCode kNames[] = {
    {FunctionCode::QueryInfo, {"identity query", "QueryInfo"}},
    {FunctionCode::ReleaseModule, {"release", "ReleaseModule"}},
    {FunctionCode::QueryParameterCount, {"parameter count query", "QueryParameterCount"}},
    {FunctionCode::QueryParameterName, {"parameter name query", "QueryParameterName"}},
    {FunctionCode::QueryParameterDefault, {"parameter default query", "QueryParameterDefault"}},
    {FunctionCode::QueryParameterDisplay, {"parameter display query", "QueryParameterDisplay"}},
    {FunctionCode::WriteParameter, {"parameter write", "WriteParameter"}},
    {FunctionCode::ReadParameter, {"parameter read", "ReadParameter"}},
    {FunctionCode::QueryCapability, {"capability query", "QueryCapability"}},
    {FunctionCode::QueryExtendedInfo, {"extended identity query", "QueryExtendedInfo"}},
    {FunctionCode::QueryParameterType, {"parameter type query", "QueryParameterType"}},
    {FunctionCode::QueryInputSlot, {"input slot query", "QueryInputSlot"}},
    {FunctionCode::DrawFrame, {"frame drawing", "DrawFrame"}},
    {FunctionCode::CreateInstance, {"instance creation", "CreateInstance"}},
    {FunctionCode::DestroyInstance, {"instance destruction", "DestroyInstance"}},
    {FunctionCode::SendHostTime, {"host time update", "SendHostTime"}},
    {FunctionCode::ConnectInstance, {"connection", "ConnectInstance"}},
    {FunctionCode::DisconnectInstance, {"disconnection", "DisconnectInstance"}},
    {FunctionCode::ResizeInstance, {"resize", "ResizeInstance"}},
    {FunctionCode::QueryElementCount, {"element count query", "QueryElementCount"}},
    {FunctionCode::QueryIntAttribute, {"attribute query", "QueryIntAttribute"}},
    {FunctionCode::FetchPluginData, {"data fetch", "FetchPluginData"}},
    {FunctionCode::InitModule, {"initialisation", "InitModule"}},
    {FunctionCode::QueryElementName, {"element name query", "QueryElementName"}},
    {FunctionCode::QueryElementValue, {"element value query", "QueryElementValue"}},
    {FunctionCode::WriteElementValue, {"element value write", "WriteElementValue"}},
    {FunctionCode::SendTempo, {"tempo update", "SendTempo"}},
    {FunctionCode::SendHostIdentity, {"host identity update", "SendHostIdentity"}},
    {FunctionCode::SendSampleRate, {"sample rate update", "SendSampleRate"}},
    {FunctionCode::QueryParameterRange, {"parameter range query", "QueryParameterRange"}},
    {FunctionCode::QueryImage, {"image query", "QueryImage"}},
    {FunctionCode::QueryTextListCount, {"text list count query", "QueryTextListCount"}},
    {FunctionCode::QueryTextListItem, {"text list item query", "QueryTextListItem"}},
    {FunctionCode::QueryFlagAttribute, {"flag attribute query", "QueryFlagAttribute"}},
    {FunctionCode::FetchPendingEvents, {"pending events fetch", "FetchPendingEvents"}},
    {FunctionCode::QueryValueListCount, {"value list count query", "QueryValueListCount"}},
    {FunctionCode::QueryValueListItem, {"value list item query", "QueryValueListItem"}},
    {FunctionCode::EnableCapability, {"capability switch", "EnableCapability"}},
    {FunctionCode::FetchSharedText, {"shared text fetch", "FetchSharedText"}},
    {FunctionCode::FetchInstanceText, {"instance text fetch", "FetchInstanceText"}},
};

// A constant with static storage, so the reference NameOfCall returns for it stays valid.
constexpr CallName kUnknownCode = {"call of a code this host does not name", "plugMain"};

// Written around every call, read from signal handlers: lock-free atomics only. The start is
// stored before the name, so a reader that sees a name sees its start or a later one.
std::atomic<const CallName*> callName{nullptr};
// Nanoseconds from SteadyNanoseconds; 0 while no call is recorded.
std::atomic<std::int64_t> callStart{0};
static_assert(std::atomic<const CallName*>::is_always_lock_free, "read from a signal handler");
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "read from a signal handler");
// Constant-initialised, so that reading it in a signal handler needs no initialisation.
thread_local const CallName* callOnThisThread = nullptr;

}  // namespace

// Calls that no function code names get their own names to hand to ModuleCallScope. The two run by
// the loader have an empty second string.
const CallName kLoadingCall = {"start-up code, run as its file was loaded", ""};
const CallName kUnloadingCall = {"clean-up code, run as its file was unloaded", ""};
const CallName kLogCallbackCall = {"log callback installation", "SetLogCallback"};

// A linear scan with no allocation; any number outside the table, including unassigned codes,
// answers kUnknownCode.
const CallName& NameOfCall(std::uint32_t code) {
  for (const NamedCode& named : kNames) {
    if (static_cast<std::uint32_t>(named.code) == code) return named.name;
  }
  return kUnknownCode;
}

// Answers a null name and a start of 0 when no call is in flight. The name is loaded before the
// start, so the start read belongs to that name's call or to a later one.
CallInFlight CurrentModuleCall() {
  CallInFlight call;
  call.name = callName.load();
  call.startNanoseconds = callStart.load();
  return call;
}

// Only the calling thread's innermost call; null when this thread is in none, even while another
// thread is in one.
const CallName* ModuleCallOnThisThread() {
  return callOnThisThread;
}

// The outer call is captured in the initialisers before anything is stored, so the destructor can
// put it back. The start is stored before the name, as the record's readers require.
ModuleCallScope::ModuleCallScope(const CallName& name)
    : previous(CurrentModuleCall()), previousOnThread(callOnThisThread) {
  callStart = SteadyNanoseconds();
  callName = &name;
  callOnThisThread = &name;
}

// Scopes on one thread must end in the reverse order of their creation, which block-scoped objects
// give. The outer call's values return, or null and 0 when there was none.
ModuleCallScope::~ModuleCallScope() {
  callOnThisThread = previousOnThread;
  callName = previous.name;
  callStart = previous.startNanoseconds;
}

// steady_clock reads clock_gettime(CLOCK_MONOTONIC) on POSIX, which signal handlers may call.
std::int64_t SteadyNanoseconds() {
  // Counts from the steady clock's own epoch, so only differences between two readings carry
  // meaning.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace client
