// Keeps `plughost live` from drawing faster than a given rate. Where buffer swaps wait for the
// display, they set the pace and the pacer only watches; where they do not (Xvfb, a driver that
// ignores the swap interval), it sleeps after each swap until the next frame is due.
#pragma once

#include <chrono>

namespace plughost {

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  // At most `framesPerSecond` frames a second; 0 or below: no limit.
  explicit FramePacer(double framesPerSecond);

  double Limit() const { return limit; }
  // Called right after each buffer swap that took `swapTime`: sleeps until the next frame is
  // due, unless the swap itself waited for the display about as long as a frame lasts.
  void AfterSwap(Clock::duration swapTime);

 private:
  double limit;
  Clock::duration period{};
  Clock::time_point lastFrame{};
  bool started = false;
};

}  // namespace plughost
