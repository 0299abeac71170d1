#include "tools/plughost/live/LiveApp.h"

#include <GL/glew.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "tools/plughost/CommandLine.h"
#include "tools/plughost/Commands.h"
#include "tools/plughost/Ffmpeg.h"
#include "tools/plughost/Picture.h"
#include "tools/plughost/Renderer.h"
#include "tools/plughost/platform/Terminal.h"

namespace plughost {

namespace {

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
constexpr double kBeatsPerBar = 4.0;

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

double SecondsBetween(std::chrono::steady_clock::time_point from,
                      std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

bool WriteSnapshot(HostFramebuffer& target, const std::string& path, std::string* error) {
  Picture picture;
  picture.width = target.Width();
  picture.height = target.Height();
  picture.rgba.resize(static_cast<std::size_t>(picture.width) * picture.height * 4);
  target.ReadBack(picture.rgba.data(), true);
  return WritePicture(path, picture, error);
}

std::string CapText(double framesPerSecond) {
  if (framesPerSecond <= 0.0) return "no cap";
  char text[32];
  std::snprintf(text, sizeof text, "cap %g", framesPerSecond);
  return text;
}

}  // namespace

LiveApp::~LiveApp() {
  // The instance and the GL objects end while the window's context is current.
  panel.Stop();
  build.reset();
}

int LiveApp::Run() {
  client::ModuleLog::SetEcho(request.verbose);
  for (int (LiveApp::*step)() : {&LiveApp::LoadModule, &LiveApp::StartSource, &LiveApp::OpenWindow,
                                 &LiveApp::StartDrawing}) {
    if (const int failed = (this->*step)()) return failed;
  }
  return Loop();
}

int LiveApp::LoadModule() {
  std::string error;
  if (request.watchModule) watch.Start(request.modulePath);
  build = std::make_unique<Build>();
  if (!LoadBuild(build.get(), &error)) {
    Fail(kExitFailure, error);
    PrintModuleLog();
    return kExitFailure;
  }
  return ResolveAssignments(*build->module, request.assignments, &settings);
}

// Loads the module file: while it is watched, from a private copy, so that the loader gives a
// fresh module instead of the one it has open under that name, and a build written over the
// file in place never changes the code that is running.
bool LiveApp::LoadBuild(Build* fresh, std::string* error) {
  if (!request.watchModule) return fresh->module->Load(request.modulePath, error);
  watch.NoteLoaded();
  return fresh->module->Load(request.modulePath, error, client::Loading::kPrivateCopy);
}

int LiveApp::StartSource() {
  std::string error;
  source = OpenSource(request.source, &error);
  if (!source) return Fail(kExitFailure, error);
  width = request.source.width ? request.source.width : source->Width();
  height = request.source.height ? request.source.height : source->Height();
  if (!request.recordPath.empty()) {
    const EncoderCheck check = CheckEncoderAccepts(
        request.recordPath, ConstantRateVideo(width, height, source->FrameRate()), {}, &error);
    if (check != EncoderCheck::kAccepted) {
      return Fail(check == EncoderCheck::kRefused ? kExitUsage : kExitFailure, error);
    }
  }
  return kExitSuccess;
}

int LiveApp::OpenWindow() {
  std::string error;
  if (!display.Ensure(&error)) return Fail(kExitFailure, error);
  const double fit = std::min(static_cast<double>(kWindowBoxWidth) / width,
                              static_cast<double>(kWindowBoxHeight) / height);
  const std::string title = "plughost live - " + build->module->DisplayName();
  if (!window.Open(title, static_cast<std::uint32_t>(std::max(1.0, width * fit)),
                   static_cast<std::uint32_t>(std::max(1.0, height * fit)), request.fullScreen,
                   request.noVsync ? 0 : 1, &error)) {
    return Fail(kExitFailure, error);
  }
  if (request.verbose) {
    std::fprintf(stderr, "plughost: OpenGL %s, %s\n",
                 reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                 reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  }
  const std::string tooLarge = CheckFramebufferSize(
      request.sizeGiven ? std::string("--size") : "source '" + request.source.spec + "'", width,
      height);
  if (!tooLarge.empty()) return Fail(request.sizeGiven ? kExitUsage : kExitFailure, tooLarge);
  return kExitSuccess;
}

int LiveApp::StartDrawing() {
  std::string error;
  texture.Create(width, height);
  if (!target.Create(width, height, glcontext::ColorFormat::kRGBA8BlueFirst, &error)) {
    return Fail(kExitFailure, error);
  }
  // Without --frames a run has no known length, and ramps stay at their start.
  if (const int failed = StartInstance(*build->module, width, height, settings, request.frameLimit,
                                       &build->instance)) {
    return failed;
  }
  if (!panel.Start(window, &error)) return Fail(kExitFailure, error);
  if (!request.recordPath.empty() &&
      !recorder.Start(request.recordPath, width, height, source->FrameRate(), &error)) {
    return Fail(kExitFailure, error);
  }
  pacer = std::make_unique<FramePacer>(FrameRateCap());
  timer = std::make_unique<DrawTimer>(kPanelFiguresInterval);
  status.frameRateCap = pacer->Limit();
  status.moduleName = build->module->DisplayName();
  status.source = source->Name();
  showPanel = request.showPanel;
  start = statusTime = panelFiguresTime = Clock::now();
  return kExitSuccess;
}

// The most frames a second live draws: --max-fps when given; none with --no-vsync; else the
// display's refresh rate, so that where swaps do not wait for the display (Xvfb) the loop does
// not spin.
double LiveApp::FrameRateCap() const {
  if (request.frameRateCap >= 0.0) return request.frameRateCap;
  if (request.noVsync) return 0.0;
  const int refresh = window.RefreshRate();
  return refresh > 0 ? refresh : kAssumedRefreshRate;
}

int LiveApp::Loop() {
  while (window.PollEvents() && !InterruptRequested()) {
    HandleKeys();
    if (quit) break;
    ReloadIfRebuilt();
    TakeSourceFrame();
    if (sourceFailedEarly) {
      exitStatus = kExitFailure;
      break;
    }
    if (texture.Empty()) {
      ShowWaiting();
      continue;
    }
    DrawModule();
    RecordFrame();
    ShowFrame();
    UpdateStatus();
    Present();
    if (request.frameLimit > 0 && shown >= request.frameLimit) break;
  }
  return Finish();
}

void LiveApp::HandleKeys() {
  window.SetTyping(panel.Typing());
  int key = 0;
  while (!quit && window.TakeKey(&key)) HandleKey(key);
}

void LiveApp::HandleKey(int key) {
  switch (key) {
    case GLFW_KEY_SPACE:
      paused = !paused;
      source->SetPaused(paused);
      sourceTiming.Restart();
      break;
    case GLFW_KEY_S:
      TakeSnapshot();
      break;
    case GLFW_KEY_R:
      ToggleRecording();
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

void LiveApp::ReloadIfRebuilt() {
  if (request.watchModule && watch.Changed()) Reload();
}

// The newest source frame into the input texture. A source that failed before its first frame
// ends the run.
void LiveApp::TakeSourceFrame() {
  const Clock::time_point asked = Clock::now();
  const bool newFrame = source->TakeNewest(&frame);
  sourceTiming.Took(asked, Clock::now(), newFrame ? &frame : nullptr);
  if (newFrame) {
    texture.Upload(frame.rgba.data(), source->Width(), source->Height(), frame.topRowFirst);
  }
  const std::string failure = source->Failure();
  if (!failure.empty() && failure != reportedSourceFailure) {
    reportedSourceFailure = failure;
    Notice(failure, true);
  }
  sourceFailedEarly = !failure.empty() && texture.Empty();
}

// Nothing from the source yet (a video or camera starting): the window stays black.
void LiveApp::ShowWaiting() {
  window.ShowBlack();
  panel.Draw(build->instance, status, showPanel, showKeys);
  Present();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void LiveApp::DrawModule() {
  client::FrameClock clock;
  clock.frame = shown;
  clock.hostSeconds = SecondsBetween(start, Clock::now());
  if (request.beatsPerMinute > 0.0f) {
    const double bars = clock.hostSeconds * request.beatsPerMinute / 60.0 / kBeatsPerBar;
    clock.beatsPerMinute = request.beatsPerMinute;
    clock.barPhase = static_cast<float>(bars - std::floor(bars));
  }
  const TextureInfo* textures[] = {&texture.Info()};
  const FrameInput input{1, 0, textures, target.Name()};
  client::InstanceSession& instance = build->instance;
  std::string error;
  timer->Begin();
  const client::DrawStatus drawStatus = instance.DrawFrame(input, clock, &error);
  timer->End();
  const bool drawn = drawStatus == client::DrawStatus::kDrawn;
  if (drawStatus == client::DrawStatus::kSettingRefused) {
    Notice(error, true);
  } else if (!drawn && !drawFailed) {
    const std::string logged = LastLogLine();
    Notice(instance.Module().DisplayName() + " could not draw (DrawFrame failed)" +
               (logged.empty() ? "" : "; its log: " + logged),
           true);
  } else if (drawn && drawFailed) {
    status.problem.clear();
  }
  drawFailed = !drawn;
  if (!instance.GLErrors().empty() && instance.GLErrors() != reportedGLErrors) {
    Notice("GL errors after DrawFrame: " + instance.GLErrors(), true);
  }
  reportedGLErrors = instance.GLErrors();
}

void LiveApp::RecordFrame() {
  if (recorder.Recording()) recorder.Capture(target, Clock::now());
}

void LiveApp::ShowFrame() {
  window.ShowPicture({width, height, width, height, target.ColorTexture()});
  if (!paused) ++played;
  ++shown;
  status.paused = paused;
  status.recording = recorder.Recording() ? recorder.Path() : "";
}

// The panel's running figures four times a second, and a status line on standard output
// every second.
void LiveApp::UpdateStatus() {
  const Clock::time_point now = Clock::now();
  const double sinceStatus = SecondsBetween(statusTime, now);
  if (sinceStatus >= kStatusInterval ||
      SecondsBetween(panelFiguresTime, now) >= kPanelFiguresInterval) {
    status.frame = played;
    status.dropped = source->Dropped();
    status.drawMilliseconds = timer->Milliseconds();
    panelFiguresTime = now;
  }
  if (sinceStatus < kStatusInterval) return;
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

// The panel over the picture, then the swap, and as long a wait as the cap asks.
void LiveApp::Present() {
  panel.Draw(build->instance, status, showPanel, showKeys);
  const Clock::time_point swapStart = Clock::now();
  window.Present();
  pacer->AfterSwap(Clock::now() - swapStart);
}

int LiveApp::Finish() {
  const double seconds = SecondsBetween(start, Clock::now());
  std::printf("shown %llu frame%s in %.2f s (%.1f fps), dropped %llu source frames\n",
              static_cast<unsigned long long>(shown), shown == 1 ? "" : "s", seconds,
              seconds > 0.0 ? static_cast<double>(shown) / seconds : 0.0,
              static_cast<unsigned long long>(source->Dropped()));
  std::fflush(stdout);
  source->Stop();
  if (request.verbose) std::fprintf(stderr, "plughost: %s\n", sourceTiming.Summary().c_str());
  if (recorder.Recording()) ToggleRecording();
  const std::string& snapshotPath = request.snapshotPath;
  std::string error;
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
  return exitStatus;
}

void LiveApp::Notice(const std::string& text, bool problem) {
  std::fprintf(problem ? stderr : stdout, "plughost: %s\n", text.c_str());
  std::fflush(problem ? stderr : stdout);
  (problem ? status.problem : status.notice) = text;
}

void LiveApp::TakeSnapshot() {
  const std::string path = FreeName(".png");
  std::string error;
  if (WriteSnapshot(target, path, &error)) {
    Notice("wrote " + path, false);
  } else {
    Notice(error, true);
  }
}

void LiveApp::ToggleRecording() {
  std::string error;
  if (recorder.Recording()) {
    const std::string path = recorder.Path();
    const std::uint64_t frames = recorder.Frames();
    if (recorder.Stop(Clock::now(), &error)) {
      Notice("recorded " + path + " (" + std::to_string(frames) + " frames)", false);
    } else {
      Notice(error, true);
      exitStatus = kExitFailure;
    }
  } else if (recorder.Start(FreeName(".mp4"), width, height, source->FrameRate(), &error)) {
    Notice("recording " + recorder.Path(), false);
  } else {
    Notice(error, true);
  }
}

// The module file changed: the new build, with a new instance carrying the old one's values,
// replaces the running one; a build that does not load or start leaves the old one running.
void LiveApp::Reload() {
  auto fresh = std::make_unique<Build>();
  std::string reason;
  const std::string refused = "the new build of '" + request.modulePath + "' was not loaded: ";
  if (!LoadBuild(fresh.get(), &reason)) {
    Notice(refused + reason, true);
    return;
  }
  const client::StartStatus started =
      fresh->instance.Start(*fresh->module, {0, 0, width, height}, kHostIdentity, {}, 0, &reason);
  if (started != client::StartStatus::kStarted) {
    const std::string logged = LastLogLine();
    const bool withLog = started == client::StartStatus::kNotCreated && !logged.empty();
    Notice(refused + reason + (withLog ? "; its log: " + logged : ""), true);
    return;
  }
  std::string kept;
  for (const std::string& name : fresh->instance.CarryValuesFrom(build->instance)) {
    kept += (kept.empty() ? "" : ", ") + name;
  }
  build.swap(fresh);
  fresh.reset();  // the old build: instance destroyed, module released and unloaded
  panel.Forget();
  const std::string name = build->module->DisplayName();
  status.moduleName = name;
  status.problem.clear();
  drawFailed = false;
  Notice("reloaded " + name + " from " + request.modulePath +
             (kept.empty() ? "; no values kept" : "; kept " + kept),
         false);
}

}  // namespace plughost
