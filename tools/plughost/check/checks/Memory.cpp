// The module's heap stays level: measured in this process (the check's own child) through the
// C allocator's count of bytes in use, which takes in whatever the module allocates, however it
// was built. First over a run of frames of one instance, then over instances created, drawn and
// destroyed one after another. Each run starts after a warm-up (what a module allocates once, at
// load, in its first instances or on its first frames, is no leak) and is cut into four parts,
// the heap read after glFinish at each cut. The GL driver allocates too, and in jumps (Mesa's
// llvmpipe grows by up to tens of MB once, early in a run of instances, then stays level); a
// module that leaks grows the heap in every part. So a run fails only when the middle parts'
// growth comes to at least the least leak counted per step and all parts but one grew by half as
// much at least. The figures are notes, shown whatever the end. Lines the module logs meanwhile are
// kept by plughost, so their bytes are not counted. No backtrace of the growing allocation is
// given: that would take replacing the allocator.
#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>

#include "tools/plughost/check/rig/DrawingRig.h"
#include "tools/plughost/check/rig/Registry.h"
#include "tools/plughost/platform/HeapUse.h"
#include "tools/plughost/platform/PlughostIdentity.h"

namespace plughost::check {
namespace {

constexpr int kMeasuredFrames[] = {0, 0, 0, 40, 60, 60, 80, 100, 120, 120, 120};
constexpr int kMeasuredInstances[] = {0, 0, 0, 12, 16, 20, 24, 28, 32, 36, 40};
constexpr int kWarmUpFrames = 30;
constexpr int kWarmUpInstances = 10;
constexpr int kFramesPerInstance = 2;
constexpr int kParts = 4;
// The least growth counted as a leak, well above what Mesa's llvmpipe varies by between reads
// while drawing VexASCII, VexGlyph and plughost's test modules (see docs/check.md for figures).
constexpr double kLeastBytesPerFrame = 1024.0;
constexpr double kLeastBytesPerInstance = 16384.0;
constexpr std::uint32_t kWidth = 320, kHeight = 240;
// What plughost's log keeps of a line beyond its text: the string and its share of the list.
constexpr std::int64_t kLogLineOverhead = 64;

// "256 KB", "1.5 MB", "300 bytes" (K and M of 1024).
std::string Bytes(double bytes) {
  const double magnitude = bytes < 0 ? -bytes : bytes;
  char text[32];
  if (magnitude < 1024.0) {
    std::snprintf(text, sizeof text, "%.0f bytes", bytes);
  } else if (magnitude < 1024.0 * 1024.0) {
    std::snprintf(text, sizeof text, magnitude < 10240.0 ? "%.1f KB" : "%.0f KB", bytes / 1024.0);
  } else {
    std::snprintf(text, sizeof text, "%.1f MB", bytes / (1024.0 * 1024.0));
  }
  return text;
}

// The bytes plughost's log keeps for the lines logged since it held `mark` lines.
std::int64_t LoggedBytes(std::size_t mark) {
  std::int64_t bytes = 0;
  for (const std::string& line : client::ModuleLog::LinesFrom(mark)) {
    bytes += static_cast<std::int64_t>(line.size()) + kLogLineOverhead;
  }
  return bytes;
}

// How the heap grew over one measured run.
struct Growth {
  int steps = 0;
  std::int64_t parts[kParts] = {};
  std::int64_t Total() const {
    std::int64_t total = 0;
    for (const std::int64_t part : parts) total += part;
    return total;
  }
  // The middle of the parts' growth: a jump in one part (the driver filling a cache) moves it
  // little.
  double MedianPart() const {
    std::int64_t sorted[kParts];
    std::copy(std::begin(parts), std::end(parts), sorted);
    std::sort(std::begin(sorted), std::end(sorted));
    return (sorted[kParts / 2 - 1] + sorted[kParts / 2]) / 2.0;
  }
  double PerStep() const { return steps ? MedianPart() * kParts / steps : 0.0; }
  // All parts but one grew by half the middle part's growth at least: growth all along the run,
  // whatever the driver did once (its jumps go either way).
  bool Steady() const {
    int growing = 0;
    for (const std::int64_t part : parts) growing += part > 0 && part >= MedianPart() / 2;
    return growing >= kParts - 1;
  }
};

// The heap's bytes in use once the driver has finished the work queued so far.
std::int64_t HeapNow() {
  glFinish();
  std::uint64_t bytes = 0;
  HeapBytesInUse(&bytes);
  return static_cast<std::int64_t>(bytes);
}

// `warmUp` steps, then `steps` (rounded up to whole parts) with the heap read at each cut. A
// step answers false when the run cannot go on (it has reported why).
bool Measure(int warmUp, int steps, const std::function<bool(int)>& step, Growth* growth) {
  int index = 0;
  for (; index < warmUp; ++index) {
    if (!step(index)) return false;
  }
  const int perPart = (steps + kParts - 1) / kParts;
  growth->steps = perPart * kParts;
  std::int64_t before = HeapNow();
  std::size_t logMark = client::ModuleLog::Count();
  for (int part = 0; part < kParts; ++part) {
    for (int i = 0; i < perPart; ++i, ++index) {
      if (!step(index)) return false;
    }
    const std::int64_t after = HeapNow();
    const std::size_t logCount = client::ModuleLog::Count();
    growth->parts[part] = after - before - LoggedBytes(logMark);
    before = HeapNow();  // the log's copy above is freed again
    logMark = logCount;
  }
  return true;
}

bool Leaks(const Growth& growth, double leastPerStep) {
  return growth.PerStep() >= leastPerStep && growth.Steady();
}

// "by quarter of the run: 7.6 MB, 7.5 MB, 7.5 MB, 7.5 MB"
std::string Quarters(const Growth& growth) {
  std::string text = "by quarter of the run: ";
  for (int part = 0; part < kParts; ++part) {
    text += (part ? ", " : "") + Bytes(static_cast<double>(growth.parts[part]));
  }
  return text;
}

std::string Figures(const Growth& growth, const char* step) {
  return Bytes(static_cast<double>(growth.Total())) + " over " + std::to_string(growth.steps) +
         " " + step + "s (" + Bytes(growth.PerStep()) + " per " + step + " in the middle; " +
         Quarters(growth) + ")";
}

// One instance drawing frame after frame at kWidth x kHeight. False when the run did not end
// (the check is then skipped or failed).
bool MeasureFrames(CheckContext& context, Growth* growth) {
  context.Begin();
  DrawingRig bench;
  if (!MakeRig(context, kWidth, kHeight, &bench)) return false;
  client::InstanceSession session;
  std::string error;
  if (!CreateAndIntroduce(context, context.Module(), &session, bench.Viewport(), &error)) {
    context.Skip("no instance to measure: " + error);
    return false;
  }
  const int frames = kMeasuredFrames[context.Level()];
  context.Call("SendHostTime, DrawFrame: " + std::to_string(kWarmUpFrames) +
               " frames to warm up, then " + std::to_string(frames) + " measured at " +
               bench.Describe());
  const auto drawFrame = [&](int index) {
    client::FrameClock clock;
    clock.frame = static_cast<std::size_t>(index);
    clock.hostSeconds = index / 60.0;
    if (session.DrawFrame(bench.Frame(), clock, &error) == client::DrawStatus::kDrawn) return true;
    context.Skip("DrawFrame at " + bench.Describe() + " answered failure, so the heap was not " +
                 "measured over frames");
    return false;
  };
  return Measure(kWarmUpFrames, frames, drawFrame, growth);
}

// Instances created, drawn kFramesPerInstance frames and destroyed, one after another.
bool MeasureInstances(CheckContext& context, Growth* growth) {
  context.Begin();
  DrawingRig bench;
  if (!MakeRig(context, kWidth, kHeight, &bench)) return false;
  const int instances = kMeasuredInstances[context.Level()];
  context.Call("CreateInstance " + ViewportText(bench.Viewport()) + ", SendHostIdentity, " +
               std::to_string(kFramesPerInstance) +
               " frames, DestroyInstance: " + std::to_string(kWarmUpInstances) +
               " instances to warm up, then " + std::to_string(instances) + " measured");
  const auto cycle = [&](int index) {
    client::InstanceSession session;
    std::string error;
    if (session.Start(context.Module(), bench.Viewport(), kHostIdentity, {}, 0, &error) !=
        client::StartStatus::kStarted) {
      context.Skip("no instance to measure: " + error);
      return false;
    }
    for (int frame = 0; frame < kFramesPerInstance; ++frame) {
      client::FrameClock clock;
      clock.hostSeconds = index + frame / 60.0;
      session.DrawFrame(bench.Frame(), clock, &error);
    }
    session.End();
    return true;
  };
  return Measure(kWarmUpInstances, instances, cycle, growth);
}

class Memory final : public Check {
 public:
  CheckInfo Info() const override {
    return {"memory", "memory", 3, "the heap stays level over frames and instances", true};
  }
  std::string Intensity(int level) const override {
    return std::to_string(kMeasuredFrames[level]) + " frames, " +
           std::to_string(kMeasuredInstances[level]) + " instances";
  }
  void Run(CheckContext& context) const override {
    std::uint64_t bytes = 0;
    if (!HeapBytesInUse(&bytes)) return context.Skip(HeapUseUnmeasuredReason());
    Growth frames;
    if (!MeasureFrames(context, &frames)) return;
    context.Note("frames: the heap grew by " + Figures(frames, "frame") + " after " +
                 std::to_string(kWarmUpFrames) + " to warm up");
    if (Leaks(frames, kLeastBytesPerFrame)) {
      return context.Fail(
          "the module's heap stays level over frames, after " + std::to_string(kWarmUpFrames) +
              " to warm up",
          "the module's heap grows by about " + Bytes(frames.PerStep()) +
              " per frame, steadily over " + std::to_string(frames.steps) + " frames (" +
              Quarters(frames) +
              "): a frame allocates memory it never frees, "
              "which a host running for hours cannot hold; free it before DrawFrame returns, or "
              "allocate it once (in InitGL or on the first frame) and reuse it");
    }
    Growth instances;
    if (!MeasureInstances(context, &instances)) return;
    context.Note("instances: the heap grew by " + Figures(instances, "instance") + " after " +
                 std::to_string(kWarmUpInstances) + " to warm up");
    if (Leaks(instances, kLeastBytesPerInstance)) {
      context.Fail(
          "the heap back where it was after each instance is destroyed, after " +
              std::to_string(kWarmUpInstances) + " instances to warm up",
          "the module's heap grows by about " + Bytes(instances.PerStep()) +
              " per instance, steadily over " + std::to_string(instances.steps) +
              " instances created, drawn " + std::to_string(kFramesPerInstance) +
              " frames and destroyed (" + Quarters(instances) +
              "): an instance leaves memory allocated after "
              "DestroyInstance; free everything it allocated in its destructor or in ShutdownGL, "
              "and what it shares with other instances when the last one goes or in "
              "ReleaseModule");
    }
  }
};

CHECK_REGISTER(Memory);

}  // namespace
}  // namespace plughost::check
