#include "tools/plughost/live/FramePacer.h"

#include <thread>

namespace plughost {

FramePacer::FramePacer(double framesPerSecond)
    : limit(framesPerSecond > 0.0 ? framesPerSecond : 0.0) {
  if (limit > 0.0) {
    period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / limit));
  }
}

void FramePacer::AfterSwap(Clock::duration swapTime) {
  if (limit <= 0.0) return;
  const Clock::time_point now = Clock::now();
  // A swap that waited half a frame or more is the display's own pacing: sleeping as well
  // would miss its next refresh.
  if (!started || swapTime >= period / 2) {
    started = true;
    lastFrame = now;
    return;
  }
  const Clock::time_point due = lastFrame + period;
  if (now >= due) {
    // Late (a slow frame): count from now rather than rushing the next frames to catch up.
    lastFrame = now;
    return;
  }
  std::this_thread::sleep_until(due);
  lastFrame = due;
}

}  // namespace plughost
