// What one check found, as every reporter reads it: how it ended, what was expected and what
// came back, the calls that lead there from a fresh start, the seed when it drew anything at
// random, the crashing thread's frames when it crashed, and notes a check gives whatever its end
// (the figures it measured). Made by the check itself (CheckContext) or, when the check's process
// died, by the runner.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plughost::check {

enum class Status { kPassed, kWarning, kSkipped, kFailed, kCrashed, kTimedOut };

// "passed", "warning", "skipped", "failed", "crashed", "timed out".
const char* StatusWord(Status status);
// Failed, crashed and timed out: what makes the run fail.
inline bool IsFault(Status status) {
  return status == Status::kFailed || status == Status::kCrashed || status == Status::kTimedOut;
}

struct Result {
  // The module file checked; for a check of a chain, its files joined by " then ".
  std::string module;
  std::string name;
  std::string group;
  int level = 1;
  Status status = Status::kPassed;
  std::string expected;                // failed: what a strict host takes
  std::string actual;                  // failed: what came back; crashed, timed out: how it ended
  std::string reason;                  // warning, skipped: why
  std::string allowed;                 // failed or warning let stand by --allow: the user's reason
  std::vector<std::string> calls;      // the shortest call sequence that shows it, in order
  std::vector<std::string> notes;      // what the check measured, shown even when it passed
  std::vector<std::string> backtrace;  // crashed: the crashing thread's frames, innermost first
  std::string again;                   // the command that runs this check alone, as it ran
  bool seeded = false;                 // the check drew values from the seed
  std::uint64_t seed = 0;              // the run's --seed
  double seconds = 0.0;
};

// The word a report shows for `result`: "allowed" for an allowed one, its StatusWord otherwise.
const char* ShownStatus(const Result& result);

}  // namespace plughost::check
