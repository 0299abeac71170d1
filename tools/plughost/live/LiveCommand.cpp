// plughost live MODULE [SOURCE]: the module in real time in a window, on a picture, a video, a
// camera or the built-in test picture, with a control panel built from the module's answers,
// snapshots, recording, and the module reloaded whenever its file changes.
#include <GL/glew.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "tools/glcontext/GLContext.h"
#include "tools/plughost/CommandLine.h"
#include "tools/plughost/Commands.h"
#include "tools/plughost/HostFramebuffer.h"
#include "tools/plughost/Picture.h"
#include "tools/plughost/Renderer.h"
#include "tools/plughost/live/FramePacer.h"
#include "tools/plughost/live/LivePanel.h"
#include "tools/plughost/live/LiveRecorder.h"
#include "tools/plughost/live/LiveSource.h"
#include "tools/plughost/live/LiveWindow.h"
#include "tools/plughost/live/ModuleWatch.h"
#include "tools/plughost/live/ScaledInput.h"
#include "tools/plughost/platform/OutputFile.h"
#include "tools/plughost/platform/Terminal.h"

namespace plughost {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kDescription =
    "Runs the plugin in real time in a window, with a control panel built from the module's\n"
    "parameters. SOURCE is a picture file, a video file (played at its own rate, looped),\n"
    "`camera` (the first video device) or a device such as /dev/video0, or `test`, the\n"
    "built-in test picture (the default). The module file is watched: when it changes (a\n"
    "rebuild) the new build replaces the running one between two frames, keeping the values of\n"
    "the parameters whose names it still has. Without a display plughost starts its own Xvfb.";

// Recordings and snapshots made with the keys go to the current folder under the first free
// name of this form.
constexpr const char* kKeyOutputStem = "plughost-live-";
constexpr double kStatusInterval = 1.0;  // seconds between status lines on standard output
// Seconds between updates of the panel's running figures (frame, DrawFrame time, dropped
// frames): a few a second can be read, and in between the panel is not drawn anew.
constexpr double kPanelFiguresInterval = 0.25;
constexpr std::uint32_t kWindowBoxWidth = 1280;
constexpr std::uint32_t kWindowBoxHeight = 720;
// The frame rate cap when the window system does not say how often the display refreshes.
constexpr int kAssumedRefreshRate = 60;

std::string FreeName(const char* extension) {
  for (unsigned n = 1;; ++n) {
    const std::string name = kKeyOutputStem + std::to_string(n) + extension;
    std::error_code code;
    if (!std::filesystem::exists(name, code)) return name;
  }
}

std::string LastLogLine() {
  const std::vector<std::string> lines = client::ModuleLog::Lines();
  return lines.empty() ? std::string() : lines.back();
}

// One loaded build of the module and its instance. Ending it destroys the instance, then
// releases and unloads the module (which removes its private copy).
struct Build {
  std::unique_ptr<client::PluginModule> module = std::make_unique<client::PluginModule>();
  client::InstanceSession instance;

  ~Build() {
    instance.End();
    module.reset();
  }
};

// Loads the module file: while it is watched, from a private copy, so that the loader gives a
// fresh module instead of the one it has open under that name, and a build written over the
// file in place never changes the code that is running. False with one line of reason.
bool LoadBuild(const std::string& modulePath, ModuleWatch* watch, Build* build,
               std::string* error) {
  if (!watch) return build->module->Load(modulePath, error);
  watch->NoteLoaded();
  return build->module->Load(modulePath, error, client::Loading::kPrivateCopy);
}

// DrawFrame's GPU time through a timer query around one frame in a while: on a software
// renderer a timed frame costs about a tenth more. The result is read once it is in, so that
// nothing waits for it.
class DrawTimer {
 public:
  explicit DrawTimer(double intervalSeconds) : interval(intervalSeconds) {}
  ~DrawTimer() {
    if (query) glDeleteQueries(1, &query);
  }
  // Starts timing the coming DrawFrame when the last result is `interval` old.
  void Begin() {
    if (!query) glGenQueries(1, &query);
    if (pending) {
      GLint available = 0;
      glGetQueryObjectiv(query, GL_QUERY_RESULT_AVAILABLE, &available);
      if (!available) return;
      GLuint64 nanoseconds = 0;
      glGetQueryObjectui64v(query, GL_QUERY_RESULT, &nanoseconds);
      milliseconds = static_cast<double>(nanoseconds) / 1e6;
      pending = false;
      measured = Clock::now();
    }
    if (std::chrono::duration<double>(Clock::now() - measured).count() < interval) return;
    glBeginQuery(GL_TIME_ELAPSED, query);
    timing = true;
  }
  void End() {
    if (!timing) return;
    glEndQuery(GL_TIME_ELAPSED);
    timing = false;
    pending = true;
  }
  // The newest result; < 0 before the first.
  double Milliseconds() const { return milliseconds; }

 private:
  const double interval;
  GLuint query = 0;
  bool timing = false;   // between Begin and End
  bool pending = false;  // ended, result not read yet
  Clock::time_point measured{};
  double milliseconds = -1.0;
};

bool WriteSnapshot(HostFramebuffer& target, const std::string& path, std::string* error) {
  Picture picture;
  picture.width = target.Width();
  picture.height = target.Height();
  picture.rgba.resize(static_cast<std::size_t>(picture.width) * picture.height * 4);
  target.ReadBack(picture.rgba.data(), true);
  return WritePicture(path, picture, error);
}

struct LiveOptions {
  std::string module;
  std::string source;
  std::vector<std::string> assignments;
  std::string size, frames, bpm, record, snapshot, cameraFormat, maxFps;
  bool fullscreen = false, noPanel = false, noReload = false, noVsync = false;
  const CLI::Option* sizeGiven = nullptr;
  const CLI::Option* framesGiven = nullptr;
  const CLI::Option* bpmGiven = nullptr;
  const CLI::Option* maxFpsGiven = nullptr;
};

// --max-fps: frames per second, 0 for no cap. False for anything else.
bool ParseFrameRateCap(const std::string& text, double* framesPerSecond) {
  char* end = nullptr;
  *framesPerSecond = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && *framesPerSecond >= 0.0 && *framesPerSecond <= 10000.0;
}

// The most frames a second live draws: --max-fps when given; none with --no-vsync; else the
// display's refresh rate, so that where swaps do not wait for the display (Xvfb) the loop does
// not spin.
double FrameRateCap(const LiveOptions& options, double requested, const LiveWindow& window) {
  if (options.maxFpsGiven->count()) return requested;
  if (options.noVsync) return 0.0;
  const int refresh = window.RefreshRate();
  return refresh > 0 ? refresh : kAssumedRefreshRate;
}

// Shows the frame drawn and waits as long as the cap asks.
void PresentPaced(LiveWindow& window, FramePacer& pacer) {
  const Clock::time_point swapStart = Clock::now();
  window.Present();
  pacer.AfterSwap(Clock::now() - swapStart);
}

std::string CapText(double framesPerSecond) {
  if (framesPerSecond <= 0.0) return "no cap";
  char text[32];
  std::snprintf(text, sizeof text, "cap %g", framesPerSecond);
  return text;
}

int RunLive(const LiveOptions& options, const CommonOptions& common) {
  std::string error;
  if (common.argumentWords == 0 || common.argumentWords > 2) {
    return Fail(kExitUsage, common.argumentWords == 0
                                ? "live needs a MODULE"
                                : "live takes one MODULE and at most one SOURCE");
  }
  const std::string modulePath = options.module;
  SourceRequest request;
  request.spec = options.source.empty() ? "test" : options.source;
  request.cameraFormat = options.cameraFormat;
  const bool sizeGiven = options.sizeGiven->count() > 0;
  if (sizeGiven && !ParseSize(options.size, &request.width, &request.height)) {
    return Fail(kExitUsage, "--size '" + options.size + "': expected WxH, e.g. 1280x720");
  }
  std::size_t frameLimit = 0;
  if (options.framesGiven->count()) {
    char* end = nullptr;
    const std::string text = options.frames;
    const unsigned long long frames = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || frames == 0 || text[0] == '-') {
      return Fail(kExitUsage, "--frames '" + text + "': expected a whole number above 0");
    }
    frameLimit = static_cast<std::size_t>(frames);
  }
  float beatsPerMinute = 0.0f;
  if (options.bpmGiven->count()) {
    char* end = nullptr;
    const std::string text = options.bpm;
    beatsPerMinute = std::strtof(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(beatsPerMinute > 0.0f) || beatsPerMinute > 1000.0f) {
      return Fail(kExitUsage, "--bpm '" + text + "': expected beats per minute, above 0");
    }
  }
  double requestedCap = 0.0;
  if (options.maxFpsGiven->count() && !ParseFrameRateCap(options.maxFps, &requestedCap)) {
    return Fail(kExitUsage,
                "--max-fps '" + options.maxFps + "': expected frames per second, 0 for no cap");
  }
  const std::string snapshotPath = options.snapshot;
  for (const std::string& output : {snapshotPath, options.record}) {
    if (output.empty()) continue;
    OutputTarget where;
    if (!InspectTarget(output, &where, &error)) return Fail(kExitFailure, error);
  }
  if (!snapshotPath.empty()) {
    PictureFormat format;
    if (!PictureFormatFor(snapshotPath, &format, &error)) return Fail(kExitUsage, error);
  }

  const bool verbose = common.verbose;
  client::ModuleLog::SetEcho(verbose);
  const bool watching = !options.noReload;
  ModuleWatch watch;
  if (watching) watch.Start(modulePath);
  // The window (and its GL context) outlives every build, whose instance it ends.
  glcontext::HeadlessDisplay display;
  LiveWindow window;
  std::unique_ptr<Build> build = std::make_unique<Build>();
  if (!LoadBuild(modulePath, watching ? &watch : nullptr, build.get(), &error)) {
    Fail(kExitFailure, error);
    PrintModuleLog();
    return kExitFailure;
  }
  std::vector<client::ParameterSetting> settings;
  if (const int status = ResolveAssignments(*build->module, options.assignments, &settings)) {
    return status;
  }

  LiveSource source;
  if (!source.Start(request, &error)) return Fail(kExitFailure, error);
  const std::uint32_t width = request.width ? request.width : source.Width();
  const std::uint32_t height = request.height ? request.height : source.Height();
  if (!options.record.empty()) {
    const EncoderCheck check = CheckEncoderAccepts(
        options.record, ConstantRateVideo(width, height, source.FrameRate()), "", &error);
    if (check != EncoderCheck::kAccepted) {
      return Fail(check == EncoderCheck::kRefused ? kExitUsage : kExitFailure, error);
    }
  }

  if (!display.Ensure(&error)) return Fail(kExitFailure, error);
  const double fit = std::min(static_cast<double>(kWindowBoxWidth) / width,
                              static_cast<double>(kWindowBoxHeight) / height);
  const std::string title = "plughost live - " + build->module->DisplayName();
  if (!window.Open(title, static_cast<std::uint32_t>(std::max(1.0, width * fit)),
                   static_cast<std::uint32_t>(std::max(1.0, height * fit)), options.fullscreen,
                   options.noVsync ? 0 : 1, &error)) {
    return Fail(kExitFailure, error);
  }
  if (verbose) {
    std::fprintf(stderr, "plughost: OpenGL %s, %s\n",
                 reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                 reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  }
  const std::string tooLarge = CheckFramebufferSize(
      sizeGiven ? std::string("--size") : "source '" + request.spec + "'", width, height);
  if (!tooLarge.empty()) return Fail(sizeGiven ? kExitUsage : kExitFailure, tooLarge);

  int exitStatus = kExitSuccess;
  {
    // GL objects end before the window and its context.
    ScaledInput texture;
    texture.Create(width, height);
    HostFramebuffer target;
    if (!target.Create(width, height, glcontext::ColorFormat::kRGBA8BlueFirst, &error))
      return Fail(kExitFailure, error);
    // Without --frames a run has no known length, and ramps stay at their start.
    if (const int status =
            StartInstance(*build->module, width, height, settings, frameLimit, &build->instance)) {
      return status;
    }
    LivePanel panel;
    if (!panel.Start(window, &error)) return Fail(kExitFailure, error);
    LiveRecorder recorder;
    const std::string recordRate = source.FrameRate();
    if (!options.record.empty() &&
        !recorder.Start(options.record, width, height, recordRate, &error)) {
      return Fail(kExitFailure, error);
    }

    FramePacer pacer(FrameRateCap(options, requestedCap, window));
    LiveStatus status;
    status.frameRateCap = pacer.Limit();
    status.moduleName = build->module->DisplayName();
    status.source = source.Name();
    bool showPanel = !options.noPanel;
    bool showKeys = false;
    bool paused = false;
    bool drawFailed = false;
    bool quit = false;
    std::string reportedSourceFailure;
    std::string reportedGLErrors;
    std::vector<std::uint8_t> frame;
    DrawTimer timer(kPanelFiguresInterval);
    const Clock::time_point start = Clock::now();
    Clock::time_point statusTime = start;
    Clock::time_point panelFiguresTime = start;
    std::uint64_t shown = 0, shownAtStatus = 0, played = 0;

    auto notice = [&](const std::string& text, bool problem) {
      std::fprintf(problem ? stderr : stdout, "plughost: %s\n", text.c_str());
      std::fflush(problem ? stderr : stdout);
      (problem ? status.problem : status.notice) = text;
    };
    auto toggleRecording = [&] {
      if (recorder.Recording()) {
        const std::string path = recorder.Path();
        const std::uint64_t frames = recorder.Frames();
        if (recorder.Stop(Clock::now(), &error)) {
          notice("recorded " + path + " (" + std::to_string(frames) + " frames)", false);
        } else {
          notice(error, true);
          exitStatus = kExitFailure;
        }
      } else if (recorder.Start(FreeName(".mp4"), width, height, recordRate, &error)) {
        notice("recording " + recorder.Path(), false);
      } else {
        notice(error, true);
      }
    };
    auto reload = [&] {
      auto fresh = std::make_unique<Build>();
      std::string reason;
      if (!LoadBuild(modulePath, &watch, fresh.get(), &reason)) {
        notice("the new build of '" + modulePath + "' was not loaded: " + reason, true);
        return;
      }
      client::PluginModule& module = *fresh->module;
      const client::StartStatus started =
          fresh->instance.Start(module, {0, 0, width, height}, kHostIdentity, {}, 0, &reason);
      if (started != client::StartStatus::kStarted) {
        const std::string logged = LastLogLine();
        notice("the new build of '" + modulePath + "' was not loaded: " + reason +
                   (logged.empty() || started != client::StartStatus::kNotCreated
                        ? ""
                        : "; its log: " + logged),
               true);
        return;
      }
      std::string kept;
      for (const std::string& name : fresh->instance.CarryValuesFrom(build->instance)) {
        kept += (kept.empty() ? "" : ", ") + name;
      }
      build.swap(fresh);
      fresh.reset();  // the old build: instance destroyed, module released and unloaded
      panel.Forget();
      status.moduleName = module.DisplayName();
      status.problem.clear();
      drawFailed = false;
      notice("reloaded " + module.DisplayName() + " from " + modulePath +
                 (kept.empty() ? "; no values kept" : "; kept " + kept),
             false);
    };

    while (!quit) {
      if (!window.PollEvents() || InterruptRequested()) break;
      window.SetTyping(panel.Typing());
      int key = 0;
      while (window.TakeKey(&key)) {
        switch (key) {
          case GLFW_KEY_SPACE:
            paused = !paused;
            source.SetPaused(paused);
            break;
          case GLFW_KEY_S: {
            const std::string path = FreeName(".png");
            if (WriteSnapshot(target, path, &error)) {
              notice("wrote " + path, false);
            } else {
              notice(error, true);
            }
            break;
          }
          case GLFW_KEY_R:
            toggleRecording();
            break;
          case GLFW_KEY_F:
            window.ToggleFullScreen();
            break;
          case GLFW_KEY_TAB:
            showPanel = !showPanel;
            break;
          case GLFW_KEY_H:
          case GLFW_KEY_F1:
            showKeys = !showKeys;
            break;
          case GLFW_KEY_Q:
          case GLFW_KEY_ESCAPE:
            quit = true;
            break;
          default:
            break;
        }
      }
      if (quit) break;
      if (watching && watch.Changed()) reload();

      bool topRowFirst = false;
      if (source.TakeNewest(&frame, &topRowFirst)) {
        texture.Upload(frame.data(), source.Width(), source.Height(), topRowFirst);
      }
      const std::string sourceFailure = source.Failure();
      if (!sourceFailure.empty() && sourceFailure != reportedSourceFailure) {
        reportedSourceFailure = sourceFailure;
        notice(sourceFailure, true);
      }

      client::PluginModule& module = *build->module;
      client::InstanceSession& instance = build->instance;
      if (texture.Empty()) {
        // Nothing from the source yet (a video or camera starting): nothing to draw. A source
        // that failed before its first frame ends the run.
        if (!sourceFailure.empty()) {
          exitStatus = kExitFailure;
          break;
        }
        window.ShowBlack();
        panel.Draw(instance, status, showPanel, showKeys);
        PresentPaced(window, pacer);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      client::FrameClock clock;
      clock.frame = shown;
      clock.hostSeconds = std::chrono::duration<double>(Clock::now() - start).count();
      if (beatsPerMinute > 0.0f) {
        constexpr double kBeatsPerBar = 4.0;
        const double bars = clock.hostSeconds * beatsPerMinute / 60.0 / kBeatsPerBar;
        clock.beatsPerMinute = beatsPerMinute;
        clock.barPhase = static_cast<float>(bars - std::floor(bars));
      }
      const TextureInfo* textures[] = {&texture.Info()};
      const FrameInput input{1, 0, textures, target.Name()};
      timer.Begin();
      const client::DrawStatus drawStatus = instance.DrawFrame(input, clock, &error);
      timer.End();
      const bool drawn = drawStatus == client::DrawStatus::kDrawn;
      if (drawStatus == client::DrawStatus::kSettingRefused) {
        notice(error, true);
      } else if (!drawn && !drawFailed) {
        const std::string logged = LastLogLine();
        notice(module.DisplayName() + " could not draw (DrawFrame failed)" +
                   (logged.empty() ? "" : "; its log: " + logged),
               true);
      } else if (drawn && drawFailed) {
        status.problem.clear();
      }
      drawFailed = !drawn;
      if (!instance.GLErrors().empty() && instance.GLErrors() != reportedGLErrors) {
        notice("GL errors after DrawFrame: " + instance.GLErrors(), true);
      }
      reportedGLErrors = instance.GLErrors();
      if (recorder.Recording()) recorder.Capture(target, Clock::now());

      window.ShowPicture({width, height, width, height, target.ColorTexture()});
      if (!paused) ++played;
      ++shown;
      status.paused = paused;
      status.recording = recorder.Recording() ? recorder.Path() : "";
      const Clock::time_point now = Clock::now();
      const double sinceStatus = std::chrono::duration<double>(now - statusTime).count();
      if (sinceStatus >= kStatusInterval ||
          std::chrono::duration<double>(now - panelFiguresTime).count() >= kPanelFiguresInterval) {
        status.frame = played;
        status.dropped = source.Dropped();
        status.drawMilliseconds = timer.Milliseconds();
        panelFiguresTime = now;
      }
      if (sinceStatus >= kStatusInterval) {
        status.framesPerSecond = static_cast<double>(shown - shownAtStatus) / sinceStatus;
        shownAtStatus = shown;
        statusTime = now;
        status.lastLog = LastLogLine();
        std::printf("frame %llu  %.1f fps (%s)  DrawFrame %.2f ms  dropped %llu%s\n",
                    static_cast<unsigned long long>(status.frame), status.framesPerSecond,
                    CapText(status.frameRateCap).c_str(), status.drawMilliseconds,
                    static_cast<unsigned long long>(status.dropped), paused ? "  paused" : "");
        std::fflush(stdout);
      }
      panel.Draw(instance, status, showPanel, showKeys);
      PresentPaced(window, pacer);
      if (frameLimit > 0 && shown >= frameLimit) break;
    }

    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("shown %llu frames in %.2f s (%.1f fps), dropped %llu source frames\n",
                static_cast<unsigned long long>(shown), seconds,
                seconds > 0.0 ? static_cast<double>(shown) / seconds : 0.0,
                static_cast<unsigned long long>(source.Dropped()));
    std::fflush(stdout);
    source.Stop();
    if (recorder.Recording()) toggleRecording();
    if (!snapshotPath.empty()) {
      if (shown == 0) {
        exitStatus = Fail(kExitFailure, "no frame was shown; '" + snapshotPath + "' not written");
      } else if (WriteSnapshot(target, snapshotPath, &error)) {
        std::printf("wrote %s (%ux%u)\n", snapshotPath.c_str(), width, height);
      } else {
        exitStatus = Fail(kExitFailure, error);
      }
    }
    if (drawFailed) exitStatus = kExitFailure;
    panel.Stop();
    build.reset();
  }
  return exitStatus;
}

}  // namespace

CommandRun DeclareLive(CLI::App& command) {
  auto options = std::make_shared<LiveOptions>();
  command.description(kDescription);
  command.footer(std::string("Keys in the window:\n") + kLiveKeys);
  command.add_option("MODULE", options->module, "the plugin module (.so or .dll)")->required();
  command.add_option("SOURCE", options->source,
                     "a picture, a video, camera, a device path, or test (the default)");
  DeclareSetOption(command, &options->assignments,
                   "set a parameter, as in render; A..B ramps over --frames");
  options->sizeGiven = command
                           .add_option("--size", options->size,
                                       "the render size (default: the source's; 1280x720 "
                                       "for test and cameras)")
                           ->type_name("WxH");
  command.add_flag("--fullscreen", options->fullscreen, "start full screen on the primary monitor");
  command.add_flag("--no-panel", options->noPanel, "start with the panel hidden (Tab shows it)");
  command
      .add_option("--record", options->record,
                  "record from the first frame into the video file OUT")
      ->type_name("OUT");
  options->framesGiven =
      command.add_option("--frames", options->frames, "quit after N shown frames")->type_name("N");
  command
      .add_option("--snapshot", options->snapshot,
                  "on quitting, write the module's last picture (as render would)")
      ->type_name("OUT.png");
  options->bpmGiven =
      command.add_option("--bpm", options->bpm, "send the module a tempo of N beats per minute")
          ->type_name("N");
  command
      .add_option("--camera-format", options->cameraFormat,
                  "the camera's input format for ffmpeg (e.g. mjpeg, yuyv422)")
      ->type_name("FMT");
  command.add_flag("--no-reload", options->noReload, "do not watch the module file");
  command.add_flag("--no-vsync", options->noVsync,
                   "buffer swaps do not wait for the display, and no cap unless --max-fps");
  options->maxFpsGiven =
      command
          .add_option("--max-fps", options->maxFps,
                      "draw at most N frames a second (default: the display's refresh rate, 60 "
                      "when unknown; 0: no cap)")
          ->type_name("N");
  return [options](const CommonOptions& common) { return RunLive(*options, common); };
}

}  // namespace plughost
