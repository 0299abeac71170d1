/*
 * Draws frames through DrawingRig and judges each by FirstUnusable on the float read-back, so the
 * format set by ReadableShape must keep non-finite values. DrawOdd draws one frame while an odd
 * value is in force and only ever notes trouble. DrawOrdinaryAfter then draws kOrdinaryFrames
 * frames on an OrdinaryClock and bases its verdict on the last of them.
 */
#include "tools/plughost/check/rig/OddValues.h"

#include <cstdio>

namespace plughost::check {

RigShape ReadableShape() {
  RigShape shape;
  // Only the format is set here; every other field keeps its RigShape default.
  shape.format = glcontext::ColorFormat::kRGBA16F;
  return shape;
}

bool DrawOdd(CheckContext& context, client::InstanceSession& session, DrawingRig& bench,
             double seconds, const std::string& odd) {
  if (!DrawClean(context, session, bench, seconds, odd)) return false;
  const std::string unusable = FirstUnusable(bench.FloatPixels(), bench.TargetWidth());
  const std::string note = "a frame with an odd value in force is unusable";
  // HasNote is asked with the fixed opening text before noting, so later odd values in the same
  // check add no second note.
  if (!unusable.empty() && !context.HasNote(note)) {
    context.Note(note + " (the first, after " + odd + " at " + bench.Describe() + ": " + unusable +
                 "); a host drops such a frame");
  }
  return true;
}

bool DrawOrdinaryAfter(CheckContext& context, client::InstanceSession& session, DrawingRig& bench,
                       OrdinaryClock& clock, const std::string& odd, const std::string& mend) {
  double first = 0.0, last = 0.0;
  std::string earlier, found;  // the first unusable frame's pixel; the last frame's
  for (int frame = 0; frame < kOrdinaryFrames; ++frame) {
    last = clock.Next();
    if (frame == 0) first = last;
    if (!DrawClean(context, session, bench, last, odd)) return false;
    found = FirstUnusable(bench.FloatPixels(), bench.TargetWidth());
    // `earlier` keeps the first non-empty finding, while `found` is overwritten on every frame and
    // ends as the last frame's.
    if (earlier.empty()) earlier = found;
  }
  // Only the last frame decides. Unusable, unusable, usable passes with a warning naming the first
  // finding, and usable, usable, unusable fails.
  if (found.empty()) {
    if (!earlier.empty()) {
      context.Warn("an ordinary frame after " + odd + " was unusable, " + earlier +
                   ", before the module came right again");
    }
    return true;
  }
  char times[96];
  // On a fresh clock, three frames give host times from 1 to 1.06667.
  std::snprintf(times, sizeof times, "the %d ordinary frames after it (host times %g to %g)",
                kOrdinaryFrames, first, last);
  context.Fail(
      "ordinary frames after an odd value usable again: every channel finite, alpha "
      "within 0 to 1 (RGBA16F)",
      odd + " spoiled the module: " + times + " stayed unusable, the last's " + found + "; " +
          mend);
  return false;
}

}  // namespace plughost::check
