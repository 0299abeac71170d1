// plughost bench MODULE [--then MODULE...]: how long DrawFrame takes, per module of a chain and
// in all, next to a plain copy of the same input.
#include <GL/glew.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "tools/plughost/chain/Chain.h"
#include "tools/plughost/chain/InputCounts.h"
#include "tools/plughost/cli/ChainOptions.h"
#include "tools/plughost/cli/CommandLine.h"
#include "tools/plughost/cli/Progress.h"
#include "tools/plughost/commands/Commands.h"
#include "tools/plughost/frames/FrameTiming.h"
#include "tools/plughost/gl/HostFramebuffer.h"
#include "tools/plughost/gl/InputTexture.h"
#include "tools/plughost/gl/PassThroughCopy.h"
#include "tools/plughost/gl/RendererLimits.h"
#include "tools/plughost/pictures/Picture.h"
#include "tools/plughost/platform/Signals.h"
#include "tools/plughost/sources/DefaultSize.h"
#include "tools/plughost/sources/StillInputs.h"

namespace plughost {

namespace {

// The number of timed frames of each kind when --frames is not given.
constexpr std::size_t kDefaultFrames = 100;
// The largest --frames accepts; DeclareCountOption refuses a larger count with exit status 2.
constexpr std::size_t kMaximumFrames = 100000;
// Frames drawn before timing starts, for the chain and for the copy alike; with the default 100
// timed frames each kind draws 110.
constexpr unsigned long kWarmUpFrames = 10;

using Clock = TimingClock;

// Filled by the declarations in DeclareBench while the command line is read, then read by
// RunBench.
struct BenchOptions {
  std::string module;
  // Stays at the default size unless --size is given, since a size option leaves its variable as
  // it was.
  PixelSize size{kDefaultWidth, kDefaultHeight};
  std::size_t frames = kDefaultFrames;
  ChainOptions chain;
  bool floatTarget = false;
};

// Each frame's time, and each link's share of it.
struct ChainTimes {
  // Each timed frame's time, as TimeFrames answers it.
  std::vector<double> frames;
  // One list per link of the chain, each growing by one entry per timed frame only.
  std::vector<std::vector<double>> links;
};

// Times `frames` frames through the chain; each link is finished (glFinish) before the next
// starts, so that its time is its own. Prints the failure and answers the exit status.
int TimeChain(Chain& chain, const std::vector<const TextureInfo*>& firstInputs,
              const StillInputs& further, std::uint32_t target, unsigned long frames,
              Progress& progress, ChainTimes* times) {
  times->links.assign(chain.Size(), {});
  // Keeps the last refusal any frame met; the loop does not stop on one, so every frame is still
  // drawn and the failure is reported once all are done.
  client::DrawStatus refused = client::DrawStatus::kDrawn;
  std::size_t failed = 0;
  std::string error;
  times->frames = TimeFrames(kWarmUpFrames, frames, [&](unsigned long index) {
    client::FrameClock clock;
    clock.frame = index;
    // Reset after each link, so link 1's time runs from the previous link's glFinish to its own.
    Clock::time_point linkStart = Clock::now();
    const auto linkDrawn = [&](std::size_t link) {
      // Waits for the GPU, so that the time holds the link's drawing and not just its submission.
      glFinish();
      // Warm-up frames are drawn and finished but not recorded.
      if (index >= kWarmUpFrames) times->links[link].push_back(MillisecondsSince(linkStart));
      linkStart = Clock::now();
    };
    const client::DrawStatus drawn =
        chain.Draw(firstInputs, further.Further(), target, clock, &failed, &error, linkDrawn);
    if (drawn != client::DrawStatus::kDrawn) refused = drawn;
    // The chain fills the first half of the bar's total; the copy continues from there.
    progress.Update(index + 1);
  });
  // A refused setting has already written its reason into `error`.
  if (refused == client::DrawStatus::kSettingRefused) return Fail(kExitFailure, error);
  if (refused == client::DrawStatus::kFrameRefused) {
    // `failed` names the link whose DrawFrame failed; the module's log follows the reason.
    Fail(kExitFailure, chain.LinkName(failed) + " could not draw (DrawFrame failed)");
    PrintModuleLog();
    return kExitFailure;
  }
  return kExitSuccess;
}

// Printed before the work starts, so that a long run shows at once what it is timing.
void PrintHeader(const BenchOptions& options, const Chain& chain, const std::string& renderer) {
  std::string names = chain.FirstModule().DisplayName();
  for (std::size_t i = 1; i < chain.Size(); ++i) {
    names += " then " + chain.Link(i).module->DisplayName();
  }
  // Printed on standard output and flushed, apart from the bar on standard error.
  std::printf("plughost bench: %s, %ux%u, %s framebuffer, %zu frames after %lu warm-up\n",
              names.c_str(), options.size.width, options.size.height,
              options.floatTarget ? "RGBA16F" : "RGBA8", options.frames, kWarmUpFrames);
  std::printf("renderer           %s\n", renderer.c_str());
  std::fflush(stdout);
}

void PrintTimes(const Chain& chain, double creationMs, const ChainTimes& times, double copyMs) {
  const double frameMs = Median(times.frames);
  std::printf("instance creation  %.2f ms\n", creationMs);
  // Per-link lines appear only for a chain; a single module's time is the total line alone.
  if (chain.Size() > 1) {
    for (std::size_t i = 0; i < chain.Size(); ++i) {
      std::printf("DrawFrame %zu        %.3f ms/frame median  %s\n", i + 1, Median(times.links[i]),
                  chain.Link(i).module->DisplayName().c_str());
    }
  }
  // Frames per second come from the median: 2.5 ms/frame gives 400.0 fps, and with a copy of 0.5
  // ms the ratio line reads 5.00x.
  std::printf("%s %.3f ms/frame median (%.1f fps)\n",
              chain.Size() > 1 ? "chain total       " : "DrawFrame         ", frameMs,
              frameMs > 0.0 ? 1000.0 / frameMs : 0.0);
  std::printf("pass-through copy  %.3f ms/frame median (%.1f fps)\n", copyMs,
              copyMs > 0.0 ? 1000.0 / copyMs : 0.0);
  std::printf("ratio              %.2fx the copy\n", copyMs > 0.0 ? frameMs / copyMs : 0.0);
}

int RunBench(const BenchOptions& options, const CommonOptions& common) {
  // MODULE is required, so a missing word is refused while the command line is read; extra words
  // stay unread and are refused here.
  if (common.argumentWords != 1) return Fail(kExitUsage, "bench takes exactly one MODULE");
  std::string error;
  const std::uint32_t width = options.size.width, height = options.size.height;
  glcontext::GLSession gl;  // declared first: the chain's instances end while it is current
  Chain chain;
  if (const int status = LoadChain(chain, options.chain, options.module, common.verbose)) {
    return status;
  }
  if (const int status = StartGL(gl, common.verbose)) return status;
  // Answers empty when the size fits the framebuffer limits, otherwise the line to report as a
  // usage error.
  const std::string tooLarge = CheckFramebufferSize("--size", width, height);
  if (!tooLarge.empty()) return Fail(kExitUsage, tooLarge);
  PrintHeader(options, chain, gl.Renderer());

  // The same uploaded test picture feeds both the chain and the copy, so the two are timed on
  // equal input.
  const Picture picture = MakeTestPicture(width, height);
  InputTexture texture;
  texture.Create(width, height);
  texture.Upload(picture.rgba.data(), true);
  StillInputs further;
  // Loads the further pictures given for mixers after --then.
  if (!further.Load(chain, RendererPictureLimits(), &error)) return Fail(kExitFailure, error);
  HostFramebuffer target;
  if (!target.Create(width, height, TargetFormat(options.floatTarget), &error)) {
    return Fail(kExitFailure, error);
  }
  PassThroughCopy copy;
  if (!copy.Create(&error)) return Fail(kExitFailure, error);
  // Lets earlier uploads and setup finish first, so the creation time below counts only starting
  // the chain.
  glFinish();

  const Clock::time_point createStart = Clock::now();
  // The chain is told how many frames it will draw in all, warm-up included.
  if (const int status = StartChain(chain, width, height, TargetFormat(options.floatTarget),
                                    kWarmUpFrames + options.frames)) {
    return status;
  }
  glFinish();
  const double creationMs = MillisecondsSince(createStart);
  // Each kind's warm-up and timed frames, the module's first.
  const std::uint64_t kindFrames = kWarmUpFrames + options.frames;
  // With the defaults its total is 2 × 110 = 220; kWhenSlow shows the bar only on a terminal and
  // only after kQuietSeconds.
  Progress progress("bench", 2 * kindFrames, Progress::Shown::kWhenSlow);
  progress.Step("timing DrawFrame");
  ChainTimes times;
  if (const int status =
          TimeChain(chain, SamePictureOnEveryInput(chain.FirstModule().Identity(), texture.Info()),
                    further, target.Name(), options.frames, progress, &times)) {
    return status;
  }
  progress.Step("timing the copy");
  // The copy is timed in the same warm-up and frame counts into the same target, with no per-link
  // split.
  const std::vector<double> copyTimes =
      TimeFrames(kWarmUpFrames, options.frames, [&](unsigned long index) {
        copy.Draw(texture.Info(), target.Name());
        // Offset by one kind's frames, so the copy fills the second half of the bar.
        progress.Update(kindFrames + index + 1);
      });
  // Checked after both loops; an interrupt answers 128 plus the signal's number.
  if (InterruptRequested()) return Fail(InterruptedExitStatus(), "interrupted");
  // Ends the bar's line before the results are printed below it.
  progress.Finish();
  PrintTimes(chain, creationMs, times, Median(copyTimes));
  return kExitSuccess;
}

}  // namespace

CommandRun DeclareBench(CLI::App& command) {
  // Shared between the declarations, which write into it while the line is read, and the returned
  // run, which keeps it alive after DeclareBench returns.
  auto options = std::make_shared<BenchOptions>();
  command.description(
      "Times DrawFrame of one instance on the built-in test picture (a source is handed none,\n"
      "a mixer the picture on every input), and in the same run a pass-through copy of that\n"
      "picture drawn by plughost itself, into the same framebuffer. Each frame is timed\n"
      "between two glFinish calls after a warm-up. Prints the median time per frame of both,\n"
      "their ratio, and how long creating an instance took. For a chain (--then) it also\n"
      "prints each module's DrawFrame time; the chain's total is compared with the copy.");
  command.add_option("MODULE", options->module, "the plugin module (.so or .dll)")->required();
  const std::string defaultSize = DefaultSizeText();
  // The default size's text also serves as the example in the refusal message.
  DeclareSizeOption(command, "--size", &options->size, defaultSize,
                    "picture and framebuffer size (default " + defaultSize + ")");
  DeclareCountOption(command, "--frames", &options->frames, kMaximumFrames,
                     "timed frames of each kind (default " + std::to_string(kDefaultFrames) + ")");
  options->chain = DeclareChainOptions(
      command, "set a parameter of the module named last before it, by name\n(any case) or id",
      "a further picture for the mixer after --then (after the previous output)");
  // The same choice sets both the host framebuffer's format and the one StartChain is given.
  command.add_flag("--float", options->floatTarget,
                   "let the plugin draw into an RGBA16F framebuffer (default RGBA8)");
  return [options](const CommonOptions& common) { return RunBench(*options, common); };
}

}  // namespace plughost
