// `plughost live` as a small application: it owns the window, the module's build and instance,
// the source, the panel and the recorder, and runs the frame loop as a list of named steps
// (keys, reload, source, draw, record, show, status, present). Run answers the exit status.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/InstanceSession.h"
#include "client/ParameterSetting.h"
#include "client/PluginModule.h"
#include "tools/glcontext/GLContext.h"
#include "tools/plughost/HostFramebuffer.h"
#include "tools/plughost/live/DrawTimer.h"
#include "tools/plughost/live/FramePacer.h"
#include "tools/plughost/live/LivePanel.h"
#include "tools/plughost/live/LiveRecorder.h"
#include "tools/plughost/live/LiveWindow.h"
#include "tools/plughost/live/ModuleWatch.h"
#include "tools/plughost/live/ScaledInput.h"
#include "tools/plughost/live/SourceTiming.h"
#include "tools/plughost/sources/FrameSource.h"

namespace plughost {

// What the command line asked for, read and checked.
struct LiveRequest {
  std::string modulePath;
  SourceRequest source;
  bool sizeGiven = false;  // source.width and height come from --size
  std::vector<std::string> assignments;
  std::size_t frameLimit = 0;   // quit after this many shown frames; 0: never
  float beatsPerMinute = 0.0f;  // 0: no tempo sent
  double frameRateCap = -1.0;   // --max-fps; < 0 when not given
  bool noVsync = false;
  bool fullScreen = false;
  bool showPanel = true;
  bool watchModule = true;
  bool verbose = false;
  std::string recordPath;    // --record, or empty
  std::string snapshotPath;  // --snapshot, or empty
};

class LiveApp {
 public:
  explicit LiveApp(const LiveRequest& request) : request(request) {}
  ~LiveApp();
  LiveApp(const LiveApp&) = delete;
  LiveApp& operator=(const LiveApp&) = delete;

  int Run();

 private:
  using Clock = std::chrono::steady_clock;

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

  // Start-up, in order; each answers an exit status (kExitSuccess when it worked).
  int LoadModule();
  int StartSource();
  int OpenWindow();
  int StartDrawing();

  // The frame loop and its steps.
  int Loop();
  void HandleKeys();
  void HandleKey(int key);
  void ReloadIfRebuilt();
  void TakeSourceFrame();
  void ShowWaiting();
  void DrawModule();
  void RecordFrame();
  void ShowFrame();
  void UpdateStatus();
  void Present();
  int Finish();

  bool LoadBuild(Build* build, std::string* error);
  void Reload();
  void TakeSnapshot();
  void ToggleRecording();
  void Notice(const std::string& text, bool problem);
  double FrameRateCap() const;

  const LiveRequest request;
  std::vector<client::ParameterSetting> settings;
  ModuleWatch watch;
  std::unique_ptr<FrameSource> source;
  SourceTiming sourceTiming;
  std::uint32_t width = 0, height = 0;  // the render size
  // The window and its GL context outlive everything below, which ends first.
  glcontext::HeadlessDisplay display;
  LiveWindow window;
  std::unique_ptr<Build> build;
  ScaledInput texture;
  HostFramebuffer target;
  LivePanel panel;
  LiveRecorder recorder;
  std::unique_ptr<FramePacer> pacer;
  std::unique_ptr<DrawTimer> timer;

  LiveStatus status;
  bool showPanel = true, showKeys = false, paused = false, quit = false;
  bool drawFailed = false, sourceFailedEarly = false;
  int exitStatus = 0;
  std::string reportedSourceFailure, reportedGLErrors;
  SourceFrame frame;                      // the newest source frame
  Clock::time_point start{}, statusTime{}, panelFiguresTime{};
  std::uint64_t shown = 0, shownAtStatus = 0, played = 0;
};

}  // namespace plughost
