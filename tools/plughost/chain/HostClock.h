// The clock plughost tells a module with each frame: the frame's time in seconds (SendHostTime)
// and, when a tempo is set, that tempo with the bar phase of a host that has played it in 4/4
// since time 0 (SendTempo). render, video and live all make their frames' clocks here, so a
// frame's phase is the same whichever command draws it.
#pragma once

#include <cstddef>

#include "client/InstanceSession.h"

namespace plughost {

// The tempo video and live send when --tempo is not given (render sends none).
constexpr float kDefaultBeatsPerMinute = 120.0f;
// The fastest tempo --tempo takes.
constexpr float kMostBeatsPerMinute = 999.0f;

// Where in its bar a host playing `beatsPerMinute` since time 0 is at `seconds`:
// fract(seconds x beatsPerMinute / 240), always in [0, 1).
float BarPhaseAt(double seconds, float beatsPerMinute);

// The clock of frame `frame` of a run, drawn at `seconds`: with the tempo and its bar phase
// when `beatsPerMinute` is above 0, without a tempo (none sent) when it is 0.
client::FrameClock ClockAt(std::size_t frame, double seconds, float beatsPerMinute);

}  // namespace plughost
