#include "tools/plughost/live/LiveApp.h"

#include <GL/glew.h>

#include "tools/plughost/sources/DefaultSize.h"
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "client/PathText.h"
#include "tools/plughost/chain/HostClock.h"
#include "tools/plughost/chain/InputCounts.h"
#include "tools/plughost/ffmpeg/Ffmpeg.h"
#include "tools/plughost/gl/RendererLimits.h"
#include "tools/plughost/pictures/Picture.h"
#include "tools/plughost/platform/Signals.h"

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
// The render size of a chain that starts with a source module and is given no --size.

std::string FreeName(const char* extension) {
  for (unsigned n = 1;; ++n) {
    const std::string name = kKeyOutputStem + std::to_string(n) + extension;
    std::error_code code;
    if (!std::filesystem::exists(client::PathOf(name), code)) return name;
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

std::string JoinNames(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

std::string CapText(double framesPerSecond) {
  if (framesPerSecond <= 0.0) return "no cap";
  char text[32];
  std::snprintf(text, sizeof text, "cap %g", framesPerSecond);
  return text;
}

}  // namespace

LiveApp::~LiveApp() {
  // The instances and the GL objects end while the window's context is current.
  panel.Stop();
  chain.End();
}

int LiveApp::Run() {
  client::ModuleLog::SetEcho(request.verbose);
  for (int (LiveApp::*step)() :
       {&LiveApp::LoadChain, &LiveApp::ChooseFirstInputs, &LiveApp::StartInputs,
        &LiveApp::OpenWindow, &LiveApp::StartDrawing}) {
    if (const int failed = (this->*step)()) return failed;
  }
  return Loop();
}

// While the files are watched each is loaded from a private copy, so that the loader gives a
// fresh module for a new build instead of the one it has open under that name, and a build
// written over the file in place never changes the code that is running. Each watch notes its
// file before the file is loaded.
int LiveApp::LoadChain() {
  if (request.watchModule) {
    for (const LinkRequest& link : request.links) {
      watched.push_back(WatchedFile{link.module, {}, {}});
      watched.back().watch.Start(link.module);
    }
  }
  const client::Loading loading =
      request.watchModule ? client::Loading::kPrivateCopy : client::Loading::kShared;
  Failure failure;
  if (!chain.Load(request.links, loading, reporting.loaded, &failure)) {
    return reporting.fail(failure);
  }
  std::string error;
  if (!chain.CheckLaterInputCounts(&error)) return Failed(FailureKind::kUsage, error);
  GroupWatchesByModule();
  return 0;
}

// Links that name one file share its module: one watch per module, for all of its links.
void LiveApp::GroupWatchesByModule() {
  std::vector<WatchedFile> grouped;
  for (std::size_t i = 0; i < watched.size(); ++i) {
    const client::PluginModule* module = chain.Link(i).module.get();
    const auto same = std::find_if(grouped.begin(), grouped.end(), [&](const WatchedFile& file) {
      return chain.Link(file.links.front()).module.get() == module;
    });
    if (same != grouped.end()) {
      same->links.push_back(i);
      continue;
    }
    grouped.push_back(std::move(watched[i]));
    grouped.back().links = {i};
  }
  watched = std::move(grouped);
}

// The first module's inputs are the SOURCEs, as many as it takes; a module that takes one is
// shown the test picture when none is given.
int LiveApp::ChooseFirstInputs() {
  const client::ModuleIdentity& first = chain.FirstModule().Identity();
  firstInputs = request.sources;
  if (firstInputs.empty() && InputsForOnePicture(first) == 1) {
    firstInputs = {"test"};
  }
  const std::string refused = InputCountRefusal(chain.LinkName(0), first, firstInputs.size());
  return refused.empty() ? 0 : Failed(FailureKind::kUsage, refused);
}

// Every input of the chain, and the render size: --size, else the first input's size, else
// (a source module) the default.
int LiveApp::StartInputs() {
  std::string error;
  std::vector<std::vector<std::string>> further(chain.Size());
  for (std::size_t i = 1; i < chain.Size(); ++i) further[i] = chain.Link(i).furtherInputs;
  if (!inputs.Open(firstInputs, further, request.source, &error)) {
    return Failed(FailureKind::kRun, error);
  }
  const FrameSource* first = inputs.FirstSource();
  width = request.source.width ? request.source.width : first ? first->Width() : kDefaultWidth;
  height = request.source.height ? request.source.height : first ? first->Height() : kDefaultHeight;
  if (!request.recordPath.empty()) {
    const EncoderCheck check = CheckEncoderAccepts(
        request.recordPath, ConstantRateVideo(width, height, inputs.FrameRate()), {}, &error);
    if (check != EncoderCheck::kAccepted) {
      return Failed(check == EncoderCheck::kRefused ? FailureKind::kUsage : FailureKind::kRun,
                    error);
    }
  }
  return 0;
}

int LiveApp::OpenWindow() {
  std::string error;
  if (!display.Ensure(&error)) return Failed(FailureKind::kRun, error);
  const double fit = std::min(static_cast<double>(kWindowBoxWidth) / width,
                              static_cast<double>(kWindowBoxHeight) / height);
  const std::string title = "plughost live - " + ChainNames();
  if (!window.Open(title, static_cast<std::uint32_t>(std::max(1.0, width * fit)),
                   static_cast<std::uint32_t>(std::max(1.0, height * fit)), request.fullScreen,
                   request.noVsync ? 0 : 1, &error)) {
    return Failed(FailureKind::kRun, error);
  }
  if (request.verbose) {
    std::fprintf(stderr, "plughost: OpenGL %s, %s\n",
                 reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                 reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  }
  const bool sized = request.sizeGiven || firstInputs.empty();
  const std::string tooLarge = CheckFramebufferSize(
      sized ? std::string("--size") : "source '" + firstInputs.front() + "'", width, height);
  if (!tooLarge.empty())
    return Failed(request.sizeGiven ? FailureKind::kUsage : FailureKind::kRun, tooLarge);
  return 0;
}

int LiveApp::StartDrawing() {
  std::string error;
  inputs.CreateTextures(width, height);
  if (!target.Create(width, height, glcontext::ColorFormat::kRGBA8BlueFirst, &error)) {
    return Failed(FailureKind::kRun, error);
  }
  // Without --frames a run has no known length, and ramps stay at their start. Between links
  // the picture is RGBA8, as render keeps it.
  Failure failure;
  if (!chain.Start(width, height, glcontext::ColorFormat::kRGBA8, request.frameLimit, &failure)) {
    return reporting.fail(failure);
  }
  RefreshSections();
  if (!panel.Start(window, &error)) return Failed(FailureKind::kRun, error);
  if (!request.recordPath.empty() &&
      !recorder.Start(request.recordPath, width, height, inputs.FrameRate(), &error)) {
    return Failed(FailureKind::kRun, error);
  }
  pacer = std::make_unique<FramePacer>(FrameRateCap());
  timer = std::make_unique<DrawTimer>(kPanelFiguresInterval);
  status.frameRateCap = pacer->Limit();
  status.moduleName = ChainNames();
  status.source = inputs.Names();
  showPanel = request.showPanel;
  start = statusTime = panelFiguresTime = Clock::now();
  return 0;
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
    TakeInputFrames();
    if (inputs.FailedEarly()) {
      exitStatus = Failed(FailureKind::kRun, "");
      break;
    }
    if (inputs.Waiting()) {
      ShowWaiting();
      continue;
    }
    DrawChain();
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
      inputs.SetPaused(paused);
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
  for (WatchedFile& file : watched) {
    if (file.watch.Changed()) Reload(file);
  }
}

// The newest frame of every input into its texture. A source that failed before its first
// frame ends the run.
void LiveApp::TakeInputFrames() {
  for (const std::string& failure : inputs.TakeFrames()) Notice(failure, true);
}

// Nothing from an input yet (a video or camera starting): the window stays black.
void LiveApp::ShowWaiting() {
  window.ShowBlack();
  Present();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

client::FrameClock LiveApp::ClockForFrame() const {
  return ClockAt(shown, SecondsBetween(start, Clock::now()), request.beatsPerMinute);
}

// One frame through every link into the target; a link that fails is reported once, until a
// frame draws again.
void LiveApp::DrawChain() {
  const client::FrameClock clock = ClockForFrame();
  std::size_t failedLink = 0;
  std::string error;
  timer->Begin();
  const client::DrawStatus drawStatus =
      chain.Draw(inputs.First(), inputs.Further(), target.Name(), clock, &failedLink, &error);
  timer->End();
  const bool drawn = drawStatus == client::DrawStatus::kDrawn;
  if (drawStatus == client::DrawStatus::kSettingRefused) {
    Notice(error, true);
  } else if (!drawn && !drawFailed) {
    const std::string logged = LastLogLine();
    Notice(chain.LinkName(failedLink) + " could not draw (DrawFrame failed)" +
               (logged.empty() ? "" : "; its log: " + logged),
           true);
  } else if (drawn && drawFailed) {
    status.problem.clear();
  }
  drawFailed = !drawn;
  const std::string glErrors = chain.GLErrors();
  if (!glErrors.empty() && glErrors != reportedGLErrors) {
    Notice("GL errors after DrawFrame: " + glErrors, true);
  }
  reportedGLErrors = glErrors;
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
    status.dropped = inputs.Dropped();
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
  panel.Draw(sections, status, showPanel, showKeys);
  const Clock::time_point swapStart = Clock::now();
  window.Present();
  pacer->AfterSwap(Clock::now() - swapStart);
}

int LiveApp::Finish() {
  const double seconds = SecondsBetween(start, Clock::now());
  std::printf("shown %llu frame%s in %.2f s (%.1f fps), dropped %llu source frames\n",
              static_cast<unsigned long long>(shown), shown == 1 ? "" : "s", seconds,
              seconds > 0.0 ? static_cast<double>(shown) / seconds : 0.0,
              static_cast<unsigned long long>(inputs.Dropped()));
  std::fflush(stdout);
  inputs.Stop();
  if (request.verbose && !inputs.None()) {
    std::fprintf(stderr, "plughost: %s\n", inputs.TimingSummary().c_str());
  }
  if (recorder.Recording()) ToggleRecording();
  const std::string& snapshotPath = request.snapshotPath;
  std::string error;
  if (!snapshotPath.empty()) {
    if (shown == 0) {
      exitStatus =
          Failed(FailureKind::kRun, "no frame was shown; '" + snapshotPath + "' not written");
    } else if (WriteSnapshot(target, snapshotPath, &error)) {
      std::printf("wrote %s (%ux%u)\n", snapshotPath.c_str(), width, height);
    } else {
      exitStatus = Failed(FailureKind::kRun, error);
    }
  }
  if (drawFailed) exitStatus = Failed(FailureKind::kRun, "");
  return exitStatus;
}

int LiveApp::Failed(FailureKind kind, const std::string& message) {
  return reporting.fail(Failure{kind, message, false});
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
    if (recorder.Stop(Clock::now(), &error)) {
      // After Stop, which may add the last picture once more: the frames the file holds.
      Notice("recorded " + path + " (" + std::to_string(recorder.Frames()) + " frames)", false);
    } else {
      Notice(error, true);
      exitStatus = Failed(FailureKind::kRun, "");
    }
  } else if (recorder.Start(FreeName(".mp4"), width, height, inputs.FrameRate(), &error)) {
    Notice("recording " + recorder.Path(), false);
  } else {
    Notice(error, true);
  }
}

// A watched file changed: the new build, with a new instance for each link that runs the file
// carrying the old one's values, replaces the running one in those links only; a build that
// does not load or start leaves the old one running.
void LiveApp::Reload(WatchedFile& file) {
  auto fresh = std::make_shared<client::PluginModule>();
  std::string reason;
  const std::string refused = "the new build of '" + file.path + "' was not loaded: ";
  file.watch.NoteLoaded();
  if (!fresh->Load(file.path, &reason, client::Loading::kPrivateCopy)) {
    Notice(refused + reason, true);
    return;
  }
  const std::string misfit = InputCountMisfit(file, *fresh);
  if (!misfit.empty()) {
    Notice(refused + misfit, true);
    return;
  }
  std::vector<std::vector<std::string>> kept;
  const client::StartStatus started = chain.ReplaceModule(file.links, fresh, &kept, &reason);
  if (started != client::StartStatus::kStarted) {
    const std::string logged = LastLogLine();
    const bool withLog = started == client::StartStatus::kNotCreated && !logged.empty();
    Notice(refused + reason + (withLog ? "; its log: " + logged : ""), true);
    return;
  }
  RefreshSections();
  status.moduleName = ChainNames();
  status.problem.clear();
  drawFailed = false;
  for (std::size_t k = 0; k < file.links.size(); ++k) {
    panel.Forget(file.links[k]);
    const std::string names = JoinNames(kept[k]);
    Notice("reloaded " + chain.LinkName(file.links[k]) + " from " + file.path +
               (names.empty() ? "; no values kept" : "; kept " + names),
           false);
  }
}

// A new build must take the inputs its links hand it: a build that became another kind of
// module is refused rather than drawn with too few or too many. "" when it fits.
std::string LiveApp::InputCountMisfit(const WatchedFile& file,
                                      const client::PluginModule& fresh) const {
  for (const std::size_t i : file.links) {
    const std::size_t handed = i == 0 ? firstInputs.size() : 1 + chain.Link(i).furtherInputs.size();
    const std::string misfit = InputCountRefusal(fresh.DisplayName(), fresh.Identity(), handed);
    if (!misfit.empty())
      return misfit + (file.links.size() > 1 ? " in link " + std::to_string(i + 1) : "");
  }
  return "";
}

// The panel's sections, one per link, anew after a link's instance changed.
void LiveApp::RefreshSections() {
  sections.clear();
  for (std::size_t i = 0; i < chain.Size(); ++i) {
    sections.push_back({chain.LinkName(i), &chain.Link(i).session});
  }
}

// "VEX ASCII", or the links' names in order: "Plughost Source > Plughost Mixer".
std::string LiveApp::ChainNames() const {
  std::string names;
  for (std::size_t i = 0; i < chain.Size(); ++i) {
    names += (i ? " > " : "") + chain.Link(i).module->DisplayName();
  }
  return names;
}

}  // namespace plughost
