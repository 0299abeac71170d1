#include "tools/plughost/chain/HostClock.h"

#include <cmath>

namespace plughost {

namespace {

constexpr double kBeatsPerBar = 4.0;
constexpr double kSecondsPerMinute = 60.0;

}  // namespace

float BarPhaseAt(double seconds, float beatsPerMinute) {
  const double bars = seconds * beatsPerMinute / (kSecondsPerMinute * kBeatsPerBar);
  const float phase = static_cast<float>(bars - std::floor(bars));
  // Just below a bar's end the phase can round up to 1 as a float: that is the next bar's start.
  return phase < 1.0f ? phase : 0.0f;
}

client::FrameClock ClockAt(std::size_t frame, double seconds, float beatsPerMinute) {
  client::FrameClock clock;
  clock.frame = frame;
  clock.hostSeconds = seconds;
  if (beatsPerMinute > 0.0f) {
    clock.beatsPerMinute = beatsPerMinute;
    clock.barPhase = BarPhaseAt(seconds, beatsPerMinute);
  }
  return clock;
}

}  // namespace plughost
