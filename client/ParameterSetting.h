// One parameter value a host holds for an instance: a fixed value, a text, or a ramp from one
// value on the first frame of a run to another on its last. Settings are resolved against a
// module's own parameter list and sent by the instance session (InstanceSession.h).
#pragma once

#include <cstddef>
#include <string>

#include "client/PluginModule.h"

namespace client {

struct ParameterSetting {
  const ParameterInfo* parameter = nullptr;  // into the module's list
  std::string text;                          // text-valued parameters
  float from = 0.0f;
  float to = 0.0f;
  bool ramp = false;

  // The value on frame `frame` of a run of `frameCount` frames; frames past the last keep the
  // last value.
  float ValueAt(std::size_t frame, std::size_t frameCount) const {
    if (!ramp || frameCount <= 1) return from;
    double t = static_cast<double>(frame) / static_cast<double>(frameCount - 1);
    if (t > 1.0) t = 1.0;
    return static_cast<float>(from + (static_cast<double>(to) - from) * t);
  }
};

}  // namespace client
