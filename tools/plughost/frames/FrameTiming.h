// How plughost times frames, for bench and for check's timing: each draw between two glFinish
// calls, so that the GPU's work counts and nothing queued before it does, after a few untimed
// frames that let shaders compile and caches fill; and the median and percentiles of the times.
#pragma once

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "tools/plughost/platform/Signals.h"

namespace plughost {

using TimingClock = std::chrono::steady_clock;

inline double MillisecondsSince(TimingClock::time_point start) {
  return std::chrono::duration<double, std::milli>(TimingClock::now() - start).count();
}

// The value `fraction` of the way up the sorted `values` (0.5: the median, averaging the two
// middle ones of an even count; 0.99: the 99th percentile, the nearest rank); 0 when empty.
inline double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  if (fraction == 0.5) {
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
  }
  const double rank = std::ceil(fraction * static_cast<double>(values.size()));
  const std::size_t index = rank < 1.0 ? 0 : static_cast<std::size_t>(rank) - 1;
  return values[std::min(index, values.size() - 1)];
}

inline double Median(const std::vector<double>& values) {
  return Percentile(values, 0.5);
}

// Times `draw(index)` `frames` times after `warmUp` untimed calls, each between two glFinish
// calls, in milliseconds; stops early at an interrupt, and once the timed frames have taken
// `budgetMs` in all (0: no budget). The timed calls' indices follow the warm-up's.
template <typename Draw>
std::vector<double> TimeFrames(unsigned long warmUp, unsigned long frames, Draw draw,
                               double budgetMs = 0.0) {
  for (unsigned long i = 0; i < warmUp && !InterruptRequested(); ++i) draw(i);
  glFinish();
  std::vector<double> times;
  times.reserve(frames);
  double spentMs = 0.0;
  for (unsigned long i = 0; i < frames && !InterruptRequested(); ++i) {
    if (budgetMs > 0.0 && spentMs >= budgetMs) break;
    glFinish();
    const TimingClock::time_point start = TimingClock::now();
    draw(warmUp + i);
    glFinish();
    times.push_back(MillisecondsSince(start));
    spentMs += times.back();
  }
  return times;
}

}  // namespace plughost
