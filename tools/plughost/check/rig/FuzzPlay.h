// One fuzz sequence played against the module, as a check of its own (not registered: run in a
// child process by the fuzzer and by --replay). After every step the module is held to what the
// checks hold it to: no GL error; the GL state as handed over (StateJudge; after a frame only
// where gl-state judges it, a viewport at 0,0 over inputs of the picture's size); an instance
// for a valid viewport, a resize taken, every frame drawn, every instance destroyed; and, where
// nothing odd has been in force for the last kOrdinaryFrames frames of a float framebuffer,
// output every channel finite and alpha within 0 to 1 (OddValues.h: the frames with an odd value
// in force are the host's to drop). The calls noted are the steps, "3: frame 0 1.5 rgba16f", so
// the last names the step that failed.
#pragma once

#include <vector>

#include "tools/plughost/check/rig/Check.h"
#include "tools/plughost/check/rig/FuzzSteps.h"

namespace plughost::check {

constexpr const char* kFuzzName = "fuzz";

class FuzzPlay final : public Check {
 public:
  explicit FuzzPlay(std::vector<Step> steps) : steps(std::move(steps)) {}
  CheckInfo Info() const override {
    return {kFuzzName, "fuzz", kDefaultLevel, "random sequences of what hosts send", true};
  }
  void Run(CheckContext& context) const override;

 private:
  std::vector<Step> steps;
};

}  // namespace plughost::check
