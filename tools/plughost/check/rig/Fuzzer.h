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

namespace plughost::check {

struct FuzzRun {
  RunOptions run;  // the module, the timeout of each sequence, the first seed
  std::string moduleName;
  double seconds = 60.0;
  // The command that replays a file, for the result's again line.
  std::function<std::string(const std::string& replayFile)> againCommand;
};

// Each answers the exit status: 0 nothing found (or the replay passed), 1 a failure, 2 a replay
// file that cannot be read, 128 + the signal when interrupted.
int Fuzz(const FuzzRun& fuzz);
int Replay(const FuzzRun& fuzz, const std::string& replayFile);
// The child's side (the hidden --play FILE): plays the steps in FILE.
int PlayInChild(const RunOptions& options, const std::string& stepsFile);

}  // namespace plughost::check
