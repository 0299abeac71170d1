// plughost bench MODULE: how long DrawFrame takes, next to a plain copy of the same input.
#include <GL/glew.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "tools/plughost/CommandLine.h"
#include "tools/plughost/Commands.h"
#include "tools/plughost/HostFramebuffer.h"
#include "tools/plughost/InputTexture.h"
#include "tools/plughost/PassThroughCopy.h"
#include "tools/plughost/Picture.h"
#include "tools/plughost/Renderer.h"
#include "tools/plughost/platform/Terminal.h"

namespace plughost {

namespace {

constexpr std::uint32_t kDefaultWidth = 1280;
constexpr std::uint32_t kDefaultHeight = 720;
constexpr std::size_t kDefaultFrames = 100;
constexpr std::size_t kMaximumFrames = 100000;
// Untimed frames drawn before measuring; RunBench also adds them to the frame count it passes to
// StartInstance.
constexpr unsigned long kWarmUpFrames = 10;

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes a copy, so sorting leaves the caller's times in order. Odd counts pick the middle: {3, 1,
// 2} gives 2. Even counts average the two middle values: {4, 1, 3, 2} gives 2.5.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

// Times `draw` `frames` times after a warm-up, each between two glFinish calls; stops early
// at an interrupt.
template <typename Draw>
std::vector<double> TimeFrames(unsigned long frames, Draw draw) {
  // Warm-up frames get indices 0 to 9, and the timed frames go on from 10, so each draw sees a
  // larger frame number than the one before.
  for (unsigned long i = 0; i < kWarmUpFrames && !InterruptRequested(); ++i) draw(i);
  glFinish();
  std::vector<double> times;
  times.reserve(frames);
  for (unsigned long i = 0; i < frames && !InterruptRequested(); ++i) {
    // Drains work queued before the clock starts, so each time holds only this frame's GPU work.
    // The glFinish after the draw waits for that work to end.
    glFinish();
    const Clock::time_point start = Clock::now();
    draw(kWarmUpFrames + i);
    glFinish();
    times.push_back(MillisecondsSince(start));
  }
  return times;
}

struct BenchOptions {
  std::string module;
  PixelSize size{kDefaultWidth, kDefaultHeight};
  std::size_t frames = kDefaultFrames;
  std::vector<std::string> assignments;
  bool floatTarget = false;
};

// DrawFrame's times, one per frame; fails when the module refused a frame or a setting.
int TimeDrawFrame(client::InstanceSession& instance, const FrameInput& frame, unsigned long frames,
                  std::vector<double>* times) {
  std::string error;
  // Keeps the last status other than kDrawn. Frames go on being drawn and timed after a refusal,
  // and the result is judged once the loop ends.
  client::DrawStatus refused = client::DrawStatus::kDrawn;
  *times = TimeFrames(frames, [&](unsigned long index) {
    client::FrameClock clock;
    clock.frame = index;
    const client::DrawStatus drawn = instance.DrawFrame(frame, clock, &error);
    if (drawn != client::DrawStatus::kDrawn) refused = drawn;
  });
  // A refused setting already left its reason in `error`. A refused frame is reported with the
  // module's name and log instead.
  if (refused == client::DrawStatus::kSettingRefused) return Fail(kExitFailure, error);
  if (refused == client::DrawStatus::kFrameRefused) {
    Fail(kExitFailure, instance.Module().DisplayName() + " could not draw (DrawFrame failed)");
    PrintModuleLog();
    return kExitFailure;
  }
  return kExitSuccess;
}

struct BenchTimes {
  double creationMs = 0.0;
  std::vector<double> drawFrame;
  std::vector<double> copy;
};

void PrintBenchReport(const BenchOptions& options, const std::string& moduleName,
                      const std::string& renderer, const BenchTimes& times) {
  // Each median becomes frames per second as 1000 / ms: 2.5 ms is 400 fps. A median of zero prints
  // 0 instead of dividing by it.
  const double pluginMs = Median(times.drawFrame);
  const double copyMs = Median(times.copy);
  const unsigned long frames = options.frames;
  std::printf("plughost bench: %s, %ux%u, %s framebuffer, %lu frames after %lu warm-up\n",
              moduleName.c_str(), options.size.width, options.size.height,
              options.floatTarget ? "RGBA16F" : "RGBA8", frames, kWarmUpFrames);
  std::printf("renderer           %s\n", renderer.c_str());
  std::printf("instance creation  %.2f ms\n", times.creationMs);
  std::printf("DrawFrame          %.3f ms/frame median (%.1f fps)\n", pluginMs,
              pluginMs > 0.0 ? 1000.0 / pluginMs : 0.0);
  std::printf("pass-through copy  %.3f ms/frame median (%.1f fps)\n", copyMs,
              copyMs > 0.0 ? 1000.0 / copyMs : 0.0);
  std::printf("ratio              %.2fx the copy\n", copyMs > 0.0 ? pluginMs / copyMs : 0.0);
}

int RunBench(const BenchOptions& options, const CommonOptions& common) {
  if (common.argumentWords != 1) {
    return Fail(kExitUsage, "bench takes exactly one MODULE");
  }
  std::string error;
  const std::uint32_t width = options.size.width, height = options.size.height;
  const unsigned long frames = options.frames;

  client::PluginModule module;
  // Each step answers 0 on success or the exit status to return, so any nonzero value ends the run
  // at once.
  if (const int status = LoadModule(module, options.module, common.verbose)) {
    return status;
  }
  std::vector<client::ParameterSetting> settings;
  if (const int status = ResolveAssignments(module, options.assignments, &settings)) {
    return status;
  }
  glcontext::GLSession gl;
  if (const int status = StartGL(gl, common.verbose)) return status;
  const std::string tooLarge = CheckFramebufferSize("--size", width, height);
  if (!tooLarge.empty()) return Fail(kExitUsage, tooLarge);

  const Picture picture = MakeTestPicture(width, height);
  InputTexture texture;
  texture.Create(width, height);
  texture.Upload(picture.rgba.data(), true);
  HostFramebuffer target;
  if (!target.Create(width, height, TargetFormat(options.floatTarget), &error))
    return Fail(kExitFailure, error);
  PassThroughCopy copy;
  if (!copy.Create(&error)) return Fail(kExitFailure, error);
  // Waits for the setup uploads and builds, so they do not count toward the instance creation time
  // measured next.
  glFinish();

  BenchTimes times;
  client::InstanceSession instance;
  const Clock::time_point createStart = Clock::now();
  if (const int status =
          StartInstance(module, width, height, settings, kWarmUpFrames + frames, &instance)) {
    return status;
  }
  glFinish();
  times.creationMs = MillisecondsSince(createStart);

  const TextureInfo* textures[] = {&texture.Info()};
  // Passes a single input texture, the uploaded test picture, and the host framebuffer the module
  // draws into.
  const FrameInput frame{1, 0, textures, target.Name()};
  if (const int status = TimeDrawFrame(instance, frame, frames, &times.drawFrame)) return status;
  // Times plughost's own copy of the same texture into the same framebuffer and at the same size,
  // so the printed ratio compares like with like. The frame index goes unused.
  times.copy = TimeFrames(frames, [&](unsigned long) { copy.Draw(texture.Info(), target.Name()); });
  // Checked only after both loops have stopped early. Partial times are never printed; the run
  // exits with the interrupt's status instead.
  if (InterruptRequested()) return Fail(InterruptedExitStatus(), "interrupted");
  PrintBenchReport(options, module.DisplayName(), gl.Renderer(), times);
  return kExitSuccess;
}

}  // namespace

CommandRun DeclareBench(CLI::App& command) {
  // Shared, so the variables the declarations write into outlive this call, kept by the run lambda
  // returned below.
  auto options = std::make_shared<BenchOptions>();
  command.description(
      "Times DrawFrame of one instance on the built-in test picture, and in the same run a\n"
      "pass-through copy of that picture drawn by plughost itself, into the same framebuffer.\n"
      "Each frame is timed between two glFinish calls after a warm-up. Prints the median time\n"
      "per frame of both, their ratio, and how long creating an instance took.");
  command.add_option("MODULE", options->module, "the plugin module (.so or .dll)")->required();
  const std::string defaultSize =
      std::to_string(kDefaultWidth) + "x" + std::to_string(kDefaultHeight);
  DeclareSizeOption(command, "--size", &options->size, defaultSize,
                    "picture and framebuffer size (default " + defaultSize + ")");
  DeclareCountOption(command, "--frames", &options->frames, kMaximumFrames,
                     "timed frames of each kind (default " + std::to_string(kDefaultFrames) + ")");
  DeclareSetOption(command, &options->assignments, "set a parameter, by name (any case) or id");
  command.add_flag("--float", options->floatTarget,
                   "let the plugin draw into an RGBA16F framebuffer (default RGBA8)");
  return [options](const CommonOptions& common) { return RunBench(*options, common); };
}

}  // namespace plughost
