// How long a module takes, beside what doing nothing costs on the same renderer in the same run:
// CreateInstance (median of a few), and DrawFrame's median and 99th percentile over a run of
// frames, each between two glFinish calls so that the GPU's work counts, next to plughost's
// pass-through copy of the same picture into the same framebuffer. The figures are notes, shown
// whatever the end. A median frame dearer than ten copies is a warning: a host drawing several
// layers at 60 frames a second has 16.7 ms for all of them. Never a failure: a slow renderer is
// no fault of the module. Sizes and frames grow with the level (see Intensity).
#include <GL/glew.h>

#include <cstdio>

#include "tools/plughost/check/rig/DrawingRig.h"
#include "tools/plughost/check/rig/Registry.h"
#include "tools/plughost/frames/FrameTiming.h"
#include "tools/plughost/gl/PassThroughCopy.h"
#include "tools/plughost/pictures/Picture.h"
#include "tools/plughost/platform/PlughostIdentity.h"

namespace plughost::check {
namespace {

constexpr int kCreations = 5;
constexpr unsigned long kWarmUpFrames = 5;
// What the timed calls of a kind may take in all, so that a slow module still ends well within
// the per-check timeout (60 s by default) with fewer frames timed: creations, and each size's
// frames and copies.
constexpr double kBudgetMs = 8000.0;
// A frame dearer than this many copies earns the warning.
constexpr double kMostCopies = 10.0;

struct Size {
  std::uint32_t width, height;
};

std::vector<Size> SizesAt(int level) {
  if (level >= 6) return {{1280, 720}, {1920, 1080}};
  if (level >= 4) return {{1280, 720}};
  return {{640, 360}};
}
unsigned long FramesAt(int level) {
  return level >= 8 ? 100 : level >= 6 ? 50 : 30;
}

std::string Milliseconds(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f ms", ms);
  return text;
}

// Starts `session` over `viewport`; false after skipping the check when the module refuses (the
// instance checks fail it for that: here there is nothing to time).
bool Start(CheckContext& context, client::InstanceSession* session, const ViewportRect& viewport) {
  std::string error;
  if (CreateAndIntroduce(context, context.Module(), session, viewport, &error)) return true;
  context.Skip("no instance to time: " + error);
  return false;
}

// The median time of a few CreateInstance calls (with SendHostIdentity), each finished by
// glFinish; false after skipping the check when the module refuses.
bool TimeCreation(CheckContext& context, double* medianMs, std::size_t* count) {
  std::vector<double> times;
  double spentMs = 0.0;
  for (int i = 0; i < kCreations && spentMs < kBudgetMs; ++i) {
    context.Begin();
    client::InstanceSession session;
    glFinish();
    const TimingClock::time_point start = TimingClock::now();
    if (!Start(context, &session, {0, 0, 64, 48})) return false;
    glFinish();
    times.push_back(MillisecondsSince(start));
    spentMs += times.back();
    context.Call("DestroyInstance");
  }
  *medianMs = Median(times);
  *count = times.size();
  return true;
}

// DrawFrame's times at `bench`'s size; empty after warning that a frame was refused, or after
// skipping the check when there is no instance.
std::vector<double> TimeDrawFrame(CheckContext& context, DrawingRig& bench, unsigned long frames) {
  client::InstanceSession session;
  if (!Start(context, &session, bench.Viewport())) return {};
  context.Call("SendHostTime, DrawFrame: up to " + std::to_string(kWarmUpFrames + frames) +
               " frames at " + bench.Describe() + ", each followed by glFinish");
  bool refused = false;
  const std::vector<double> times = TimeFrames(
      kWarmUpFrames, frames,
      [&](unsigned long index) {
        client::FrameClock clock;
        clock.frame = index;
        clock.hostSeconds = static_cast<double>(index) / 60.0;
        std::string error;
        refused = refused ||
                  session.DrawFrame(bench.Frame(), clock, &error) != client::DrawStatus::kDrawn;
      },
      kBudgetMs);
  if (!refused) return times;
  context.Warn("DrawFrame at " + bench.Describe() + " answered failure, so it was not timed");
  return {};
}

// The copy's times: the test picture drawn unchanged into `bench`'s framebuffer.
std::vector<double> TimeCopy(const DrawingRig& bench, unsigned long frames, std::string* error) {
  PassThroughCopy copy;
  if (!copy.Create(error)) return {};
  const Picture picture = MakeTestPicture(bench.Width(), bench.Height());
  InputTexture texture;
  texture.Create(bench.Width(), bench.Height());
  texture.Upload(picture.rgba.data(), true);
  const std::uint32_t target = bench.Frame().hostFramebuffer;
  return TimeFrames(
      kWarmUpFrames, frames, [&](unsigned long) { copy.Draw(texture.Info(), target); }, kBudgetMs);
}

// Times one size and notes the figures; false when the check cannot go on.
bool TimeSize(CheckContext& context, const Size& size, unsigned long frames) {
  context.Begin();
  RigShape shape;
  shape.width = size.width;
  shape.height = size.height;
  DrawingRig bench;
  std::string error;
  if (!bench.Create(context.Module().Identity(), shape, &error)) {
    context.Skip("no host framebuffer of " + SizeText(size.width, size.height) + ": " + error);
    return false;
  }
  const std::vector<double> frameTimes = TimeDrawFrame(context, bench, frames);
  if (frameTimes.empty()) return false;
  const std::vector<double> copyTimes = TimeCopy(bench, frames, &error);
  if (copyTimes.empty()) {
    context.Skip("plughost's own copy cannot be timed: " + error);
    return false;
  }
  const double frameMs = Median(frameTimes), copyMs = Median(copyTimes);
  const double copies = copyMs > 0.0 ? frameMs / copyMs : 0.0;
  char ratio[32];
  std::snprintf(ratio, sizeof ratio, "%.1f", copies);
  context.Note(SizeText(size.width, size.height) + ": DrawFrame " + Milliseconds(frameMs) +
               " median, " + Milliseconds(Percentile(frameTimes, 0.99)) + " 99th percentile of " +
               std::to_string(frameTimes.size()) + " frames; a pass-through copy " +
               Milliseconds(copyMs) + " median (DrawFrame is " + ratio + " copies)");
  if (copies > kMostCopies) {
    context.Warn("DrawFrame at " + bench.Describe() + " takes " + Milliseconds(frameMs) +
                 " (median), " + ratio + " times a pass-through copy's " + Milliseconds(copyMs) +
                 " on this renderer, more than ten: a host drawing several layers at 60 frames a "
                 "second has 16.7 ms for all of them");
  }
  return true;
}

class Timing final : public Check {
 public:
  CheckInfo Info() const override {
    return {"timing", "timing", 3, "CreateInstance and DrawFrame times beside a plain copy", true};
  }
  std::string Intensity(int level) const override {
    std::string text = std::to_string(FramesAt(level)) + " frames at ";
    const std::vector<Size> sizes = SizesAt(level);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      text += (i ? " and " : "") + SizeText(sizes[i].width, sizes[i].height);
    }
    return text;
  }
  void Run(CheckContext& context) const override {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    context.Note(std::string("renderer: ") + (renderer ? renderer : "unknown"));
    double creationMs = 0.0;
    std::size_t creations = 0;
    if (!TimeCreation(context, &creationMs, &creations)) return;
    context.Note("CreateInstance " + Milliseconds(creationMs) + " median of " +
                 std::to_string(creations));
    for (const Size& size : SizesAt(context.Level())) {
      if (!TimeSize(context, size, FramesAt(context.Level()))) return;
    }
  }
};

CHECK_REGISTER(Timing);

}  // namespace
}  // namespace plughost::check
