// Whatever time and tempo a host sends, the next frame draws: host time jumping forward and back
// between frames (a host seeks, loops, restarts its clock), negative, huge up to the largest
// double, and NaN and the infinities (a host dividing by a tempo of 0, or a clock not yet
// started); tempo at 0, negative, huge, NaN and infinite beats per minute, the bar phase outside
// 0 to 1. Each frame: DrawFrame succeeds with no GL error, and is read back from an RGBA16F
// framebuffer (OddValues.h): after each time and each tempo, sent to a second instance, come a
// second frame with it and a few ordinary frames at increasing times, which must be usable again.
// From level 5 also random times of every magnitude, from the seed.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "tools/plughost/check/rig/DrawingRig.h"
#include "tools/plughost/check/rig/OddValues.h"
#include "tools/plughost/check/rig/Registry.h"

namespace plughost::check {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// In the order sent to one instance: each a jump from the one before.
constexpr double kHostTimes[] = {0.0,  1.5, 0.75,    3600.0,   0.0,  -1.0,      -86400.0,   1e9,
                                 1e15, 1e9, DBL_MAX, -DBL_MAX, kNaN, kInfinity, -kInfinity, 0.5};

struct Tempo {
  float beatsPerMinute, barPhase;
};
constexpr float kFloatNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kFloatInfinity = std::numeric_limits<float>::infinity();
constexpr Tempo kTempos[] = {{120.0f, 0.0f},         {0.0f, 0.0f},        {-120.0f, 0.5f},
                             {1e9f, 0.25f},          {FLT_MAX, 0.0f},     {kFloatNaN, 0.0f},
                             {kFloatInfinity, 0.0f}, {120.0f, -0.5f},     {120.0f, 1.5f},
                             {120.0f, 1e30f},        {120.0f, kFloatNaN}, {120.0f, 0.0f}};

int RandomTimesAt(int level) {
  return level >= 5 ? level * 4 : 0;
}

// A time of any magnitude from 1e-3 to 1e18 seconds, either sign.
double RandomTime(Random& random) {
  const double magnitude = std::pow(10.0, random.Between(-3.0f, 18.0f));
  return random.Below(2) ? -magnitude : magnitude;
}

constexpr const char* kTimeMend =
    "a module that carries what it derives from the host time from frame to frame (a sum of time "
    "steps, a phase) must not take in a time that is not finite or out of all measure: keep the "
    "last good value, or start afresh from the next good time";
constexpr const char* kTempoMend =
    "a module that carries what it derives from the tempo from frame to frame must not take in a "
    "tempo or bar phase that is not finite or out of range: keep the last good one";

std::string TimeText(double seconds) {
  char text[48];
  std::snprintf(text, sizeof text, "SendHostTime %g", seconds);
  return text;
}

// One instance taken from each time to the next, every frame read back.
bool DrawAtTimes(CheckContext& context, const std::vector<double>& times) {
  context.Begin();
  DrawingRig bench;
  client::InstanceSession session;
  if (!StartOnBench(context, ReadableShape(), &bench, &session)) return false;
  for (const double seconds : times) {
    if (!DrawOdd(context, session, bench, seconds, TimeText(seconds))) return false;
  }
  return true;
}

// One instance: each time drawn twice, then ordinary frames that must be usable again.
bool DrawOrdinaryAfterTimes(CheckContext& context, const std::vector<double>& times) {
  context.Begin();
  DrawingRig bench;
  client::InstanceSession session;
  if (!StartOnBench(context, ReadableShape(), &bench, &session)) return false;
  OrdinaryClock clock;
  for (const double seconds : times) {
    for (int frame = 0; frame < 2; ++frame) {
      if (!DrawOdd(context, session, bench, seconds, TimeText(seconds))) return false;
    }
    if (!DrawOrdinaryAfter(context, session, bench, clock, TimeText(seconds), kTimeMend)) {
      return false;
    }
  }
  return true;
}

// SendTempo, noted as "SendTempo 120 bpm, bar phase 0", which it answers.
std::string SendTempo(CheckContext& context, client::InstanceSession& session, const Tempo& tempo) {
  char call[96];
  std::snprintf(call, sizeof call, "SendTempo %s bpm, bar phase %s",
                Number(tempo.beatsPerMinute).c_str(), Number(tempo.barPhase).c_str());
  context.Call(call);
  // Whether the module takes the tempo is its own affair; the frames after it must draw.
  context.Module().SendTempo(session.Handle(), tempo.beatsPerMinute, tempo.barPhase);
  return call;
}

// Each tempo, two frames with it, then the first (an ordinary tempo) and frames that must be
// usable again.
bool DrawAtTempos(CheckContext& context) {
  context.Begin();
  DrawingRig bench;
  client::InstanceSession session;
  if (!StartOnBench(context, ReadableShape(), &bench, &session)) return false;
  OrdinaryClock clock;
  const Tempo ordinary = kTempos[0];
  for (const Tempo& tempo : kTempos) {
    const std::string call = SendTempo(context, session, tempo);
    for (int frame = 0; frame < 2; ++frame) {
      if (!DrawOdd(context, session, bench, clock.Next(), call)) return false;
    }
    SendTempo(context, session, ordinary);
    if (!DrawOrdinaryAfter(context, session, bench, clock, call, kTempoMend)) return false;
  }
  return true;
}

class HostTime final : public Check {
 public:
  CheckInfo Info() const override {
    return {"host-time", "frames", 3,
            "any host time and tempo, the next frame draws, the frames after it usable", true};
  }
  std::string Intensity(int level) const override {
    std::string text = std::to_string(std::size(kHostTimes)) + " host times, " +
                       std::to_string(std::size(kTempos)) + " tempos";
    if (RandomTimesAt(level) > 0) {
      text += ", " + std::to_string(RandomTimesAt(level)) + " random host times";
    }
    return text + ", each followed by " + std::to_string(kOrdinaryFrames) + " ordinary frames";
  }
  void Run(CheckContext& context) const override {
    std::vector<double> times(std::begin(kHostTimes), std::end(kHostTimes));
    for (int i = 0; i < RandomTimesAt(context.Level()); ++i) {
      times.push_back(RandomTime(context.Rng()));
    }
    if (DrawAtTimes(context, times) && DrawOrdinaryAfterTimes(context, times)) {
      DrawAtTempos(context);
    }
  }
};

CHECK_REGISTER(HostTime);

}  // namespace
}  // namespace plughost::check
