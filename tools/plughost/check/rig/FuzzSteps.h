// The fuzzer's sequences: what a host sends, one step at a time, to up to kFuzzSlots instances
// at once. Each step is one line of text (the replay file's format, docs/check.md): written by
// StepLine, read back by ReadSteps. Generate draws a sequence from a seed alone, so the same seed
// gives the same steps; Playable drops the steps a shortened sequence can no longer take (a frame
// of an instance never created); Simpler offers plainer forms of a step for shrinking.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/PluginModule.h"
#include "host/HostInterface.h"

namespace plughost::check {

// How many instances a sequence keeps alive at most; a step names one by its slot, 0 up.
constexpr int kFuzzSlots = 3;

enum class StepKind { kCreate, kResize, kWrite, kTempo, kFrame, kDestroy };

struct Step {
  StepKind kind = StepKind::kFrame;
  int slot = 0;
  // create, resize: the viewport; its x,y is also the margin of the host's framebuffer around it.
  ViewportRect viewport{0, 0, 64, 48};
  std::string parameter;                           // write: the parameter's name
  float value = 0.0f;                              // write
  float beatsPerMinute = 120.0f, barPhase = 0.0f;  // tempo
  double seconds = 0.0;                            // frame: the host time
  std::string format = "rgba8";                    // frame: rgba8, rgba16f or rgba32f
  // frame: the inputs' allocated size when larger than the picture (0: the picture's size).
  std::uint32_t textureWidth = 0, textureHeight = 0;
};

// "create 0 64x48", "create 1 33x17 at 2,3", "resize 0 1x1", "write 0 Level 0.95",
// "tempo 0 120 0.25", "frame 0 1.5 rgba16f", "frame 0 0.5 rgba8 in 128x64", "destroy 0".
// Numbers are written so that they read back to the same value; nan, inf and -inf as such.
std::string StepLine(const Step& step);
// The steps of a replay text, '#' lines and blank lines passed over. False with "line N: why"
// when a line is not a step or names a slot it cannot (Playable).
bool ReadSteps(const std::string& text, std::vector<Step>* steps, std::string* error);
std::string StepsText(const std::vector<Step>& steps, const std::string& header);

// A sequence from `seed` alone, for `parameters` (the float-valued are written).
std::vector<Step> Generate(const std::vector<client::ParameterInfo>& parameters,
                           std::uint64_t seed);
// `steps` without those whose slot has no instance (or, for create, has one already).
std::vector<Step> Playable(const std::vector<Step>& steps);
// Plainer forms of `step`, plainest first; none for a step already plain.
std::vector<Step> Simpler(const Step& step);
// `steps` with the slots numbered 0 up in the order they are first used.
std::vector<Step> Renumbered(std::vector<Step> steps);

}  // namespace plughost::check
