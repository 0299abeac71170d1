/*
 * Holds one check's outcome and call log, and turns statuses into the words the reports use. Each
 * noted call goes into the log and, when a sink is given, straight on to it; Begin clears the log
 * and restarts it with the load call. Fail, Warn and Skip settle the status by precedence: a
 * failure is final, a skip yields to nothing but a later skip's reason, and a warning yields to a
 * failure or a skip. The first failure or warning keeps a copy of the calls up to it, and Fill
 * hands the whole outcome to a Result.
 */
#include "tools/plughost/check/rig/CheckContext.h"

#include <cstdio>

namespace plughost::check {

const char* StatusWord(Status status) {
  switch (status) {
    case Status::kPassed:
      return "passed";
    case Status::kWarning:
      return "warning";
    case Status::kSkipped:
      return "skipped";
    case Status::kFailed:
      return "failed";
    case Status::kCrashed:
      return "crashed";
    case Status::kTimedOut:
      return "timed out";
  }
  // Reached only for a value outside the enumerators. The words above are the ones StatusFromWord
  // parses back.
  return "?";
}

const char* ShownStatus(const Result& result) {
  // Any allowance text shows "allowed" in place of the status word.
  return result.allowed.empty() ? StatusWord(result.status) : "allowed";
}

CheckContext::CheckContext(client::PluginModule& module, int level, std::uint64_t seed,
                           const std::string& checkName, CallSink* sink)
    : module(module), level(level), random(seed, checkName), sink(sink) {
  // Begin runs here, so each sequence, the first one included, opens with kLoadCall, and the sink
  // hears a begin before any call.
  Begin();
}

void CheckContext::Begin() {
  calls.clear();
  if (sink) sink->Begin();
  // After each Begin the load call is noted again, since a fresh start means the module is loaded
  // anew.
  Call(kLoadCall);
}

void CheckContext::Call(const std::string& call) {
  // The call is kept before the sink hears it. A sink that reports at once lets a child that dies
  // mid-call still have told it.
  calls.push_back(call);
  if (sink) sink->Call(call);
}

void CheckContext::Fail(const std::string& expectedText, const std::string& actualText) {
  // A later failure does not replace the first one, and it does not override a skip.
  if (status == Status::kFailed || status == Status::kSkipped) return;
  status = Status::kFailed;
  expected = expectedText;
  actual = actualText;
  reason.clear();
  // This is a snapshot; calls noted later do not change it.
  failedCalls = calls;
}

void CheckContext::Warn(const std::string& why) {
  // A warning is kept only when nothing else was reported yet.
  if (status != Status::kPassed) return;
  status = Status::kWarning;
  reason = why;
  failedCalls = calls;
}

void CheckContext::Skip(const std::string& why) {
  // A skip replaces a warning, or an earlier skip's reason, but never a failure.
  if (status == Status::kFailed) return;
  status = Status::kSkipped;
  reason = why;
}

void CheckContext::Fill(Result* result) const {
  result->status = status;
  result->expected = expected;
  result->actual = actual;
  result->reason = reason;
  result->calls = status == Status::kFailed || status == Status::kWarning
                      ? failedCalls
                      : std::vector<std::string>();
  result->notes = notes;
  result->seeded = random.Used();
}

std::string Number(float value) {
  char text[32];
  // "%g" gives the shortest of fixed or exponent form: 0.5 gives "0.5", 1e-7 gives "1e-07".
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

std::string Word(HostWord word) {
  char text[24];
  // Upper-case hexadecimal without leading zeros: 255 gives "0xFF".
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(word));
  return text;
}

}  // namespace plughost::check
