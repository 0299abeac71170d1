#include "tools/plughost/live/SourceTiming.h"

#include <algorithm>
#include <cstdio>

namespace plughost {

void SourceTiming::Took(Clock::time_point asked, Clock::time_point answered,
                        const SourceFrame* frame) {
  longestTakeSeconds =
      std::max(longestTakeSeconds, std::chrono::duration<double>(answered - asked).count());
  if (havePrevious && !askedSincePrevious) {
    firstAskSincePrevious = asked;
    askedSincePrevious = true;
  }
  if (!frame) return;
  ++taken;
  if (havePrevious) {
    // The frame was due its time after the one before (frames dropped in between included),
    // but not before the window was ready for it: a slow draw is the window's, not the
    // source's.
    const Clock::time_point due = std::max(
        previousArrival + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(frame->seconds - previousSeconds)),
        firstAskSincePrevious);
    const double lateBy = std::chrono::duration<double>(answered - due).count();
    longestLateSeconds = std::max(longestLateSeconds, lateBy);
    if (lateBy > kLateSeconds) ++late;
  }
  havePrevious = true;
  askedSincePrevious = false;
  previousArrival = answered;
  previousSeconds = frame->seconds;
}

std::string SourceTiming::Summary() const {
  char text[200];
  std::snprintf(text, sizeof text,
                "source frames: %llu taken, %llu later than %.0f ms after the frame before (at "
                "most %.1f ms); TakeNewest held the GL thread at most %.2f ms",
                static_cast<unsigned long long>(taken), static_cast<unsigned long long>(late),
                kLateSeconds * 1000.0, longestLateSeconds * 1000.0, longestTakeSeconds * 1000.0);
  return text;
}

}  // namespace plughost
