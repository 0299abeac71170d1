// What the GL loop measures of its source, printed with --verbose: the longest a TakeNewest
// held the GL thread, and the frames that reached it later than their own time says, counted
// from the frame before or from when the window was ready for one, whichever is later (a
// decoder restarting between two frames shows here; a slow draw does not).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "tools/plughost/sources/FrameSource.h"

namespace plughost {

class SourceTiming {
 public:
  using Clock = std::chrono::steady_clock;
  // A frame later than this after the one before it is a visible hitch.
  static constexpr double kLateSeconds = 0.05;

  // One TakeNewest: when it was called, when it returned, and the frame when it gave one.
  void Took(Clock::time_point asked, Clock::time_point answered, const SourceFrame* frame);
  // Forgets the frame before (a pause: its time is not on the source's clock).
  void Restart() { havePrevious = false; }
  // "source frames: 412 taken, 0 later than 50 ms after the frame before (at most 16.8 ms);
  // TakeNewest held the GL thread at most 0.05 ms"
  std::string Summary() const;

 private:
  std::uint64_t taken = 0;
  std::uint64_t late = 0;
  double longestLateSeconds = 0.0;
  double longestTakeSeconds = 0.0;
  bool havePrevious = false;
  Clock::time_point previousArrival;
  bool askedSincePrevious = false;
  Clock::time_point firstAskSincePrevious;  // when the window was ready for the next frame
  double previousSeconds = 0.0;
};

}  // namespace plughost
