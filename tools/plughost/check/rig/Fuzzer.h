// plughost check MODULE --fuzz and --replay FILE. The fuzzer plays sequences drawn from the seed
// (sequence k from seed + k - 1), each in a child process (FuzzPlay.h), until the time is up or
// one fails; that one is shrunk to a shortest sequence failing the same way (steps removed in
// chunks, then one by one, then values made plainer, each candidate played in a child), printed
// step by step and saved as a replay file. --replay plays a replay file once in a child.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tools/plughost/check/rig/Runner.h"
#include "tools/plughost/platform/Failure.h"

namespace plughost::check {

struct FuzzRun {
  RunOptions run;  // the module, the timeout of each sequence, the first seed
  std::string moduleName;
  double seconds = 60.0;
  // The command that replays a file, for the result's again line.
  std::function<std::string(const std::string& replayFile)> againCommand;
};

// Each prints its report and answers true when nothing was found (or the replay passed); else
// the failure: a run failure for a fault found (already reported, no message), a usage failure
// for a module or replay file that cannot be read, or an interrupt (no message).
bool Fuzz(const FuzzRun& fuzz, Failure* failure);
bool Replay(const FuzzRun& fuzz, const std::string& replayFile, Failure* failure);
// The child's side (the hidden --play FILE): plays the steps in FILE.
int PlayInChild(const RunOptions& options, const std::string& stepsFile);

}  // namespace plughost::check
