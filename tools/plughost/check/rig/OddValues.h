// The frames after an odd value (a host time, a tempo or a parameter value from the edge), read
// back from an RGBA16F framebuffer. The frame drawn while the odd value is in force may be
// unusable (noted once a check, no verdict: the host sent the value, and that frame is the host's
// to drop); the ordinary frames after it must be usable again, every channel finite and alpha
// within 0 to 1, or the check fails naming the value that spoiled the module; one that comes
// right within a few frames earns a warning. Needs the GL context.
#pragma once

#include <string>

#include "tools/plughost/check/rig/DrawingRig.h"

namespace plughost::check {

// How many ordinary frames follow each odd value.
constexpr int kOrdinaryFrames = 3;

// 64x48, RGBA16F: a framebuffer that keeps NaN, the infinities and alpha beyond 1.
RigShape ReadableShape();

// The host times of ordinary frames: from 1 second on, a frame at 30 a second, never back.
class OrdinaryClock {
 public:
  double Next() {
    const double now = seconds;
    seconds += 1.0 / 30.0;
    return now;
  }

 private:
  double seconds = 1.0;
};

// A frame at `seconds` while `odd` ("SendHostTime nan") is in force, read back; the first
// unusable one of a check is noted. False after failing the check (DrawFrame refused, a GL error).
bool DrawOdd(CheckContext& context, client::InstanceSession& session, DrawingRig& bench,
             double seconds, const std::string& odd);

// kOrdinaryFrames frames at `clock`'s times after `odd` was taken back, each read back. False
// after failing the check when the last is unusable still (`mend` says how to mend that);
// a warning when only an earlier one was.
bool DrawOrdinaryAfter(CheckContext& context, client::InstanceSession& session, DrawingRig& bench,
                       OrdinaryClock& clock, const std::string& odd, const std::string& mend);

}  // namespace plughost::check
