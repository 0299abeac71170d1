// `plughost live` as a small application: it owns the window, the chain of modules (one link
// for a single module) with their builds and instances, the inputs, the panel and the
// recorder, and runs the frame loop as a list of named steps (keys, reload, inputs, draw,
// record, show, status, present). Its own lines (notices, status) it prints itself; a failure
// goes to the command (LiveReporting), which words it and picks the exit status Run answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/InstanceSession.h"
#include "tools/glcontext/GLContext.h"
#include "tools/plughost/chain/Chain.h"
#include "tools/plughost/chain/ChainRequest.h"
#include "tools/plughost/gl/HostFramebuffer.h"
#include "tools/plughost/live/DrawTimer.h"
#include "tools/plughost/live/FramePacer.h"
#include "tools/plughost/live/LiveInputs.h"
#include "tools/plughost/live/LivePanel.h"
#include "tools/plughost/live/LiveRecorder.h"
#include "tools/plughost/live/LiveWindow.h"
#include "tools/plughost/live/ModuleWatch.h"
#include "tools/plughost/platform/Failure.h"
#include "tools/plughost/sources/FrameSource.h"

namespace plughost {

// What the command line asked for, read and checked.
struct LiveRequest {
  std::vector<LinkRequest> links;    // the command's MODULE first, then one per --then
  std::vector<std::string> sources;  // SOURCE...: the first module's inputs, as given
  SourceRequest source;              // --size and --camera-format for every input (no spec)
  bool sizeGiven = false;            // source.width and height come from --size
  std::size_t frameLimit = 0;        // quit after this many shown frames; 0: never
  float beatsPerMinute = 0.0f;       // the tempo sent with every frame; 0: none
  double frameRateCap = -1.0;        // --max-fps; < 0 when not given
  bool noVsync = false;
  bool fullScreen = false;
  bool showPanel = true;
  bool watchModule = true;
  bool verbose = false;
  std::string recordPath;    // --record, or empty
  std::string snapshotPath;  // --snapshot, or empty
};

// What the command gives the app.
struct LiveReporting {
  // Tells the user of a failure (nothing for an empty message: the app said it already) and
  // answers the exit status for it.
  std::function<int(const Failure&)> fail;
  // Called after each module file loads.
  std::function<void(const client::PluginModule&)> loaded;
};

class LiveApp {
 public:
  LiveApp(const LiveRequest& request, LiveReporting reporting)
      : request(request), reporting(std::move(reporting)) {}
  ~LiveApp();
  LiveApp(const LiveApp&) = delete;
  LiveApp& operator=(const LiveApp&) = delete;

  int Run();

 private:
  using Clock = std::chrono::steady_clock;

  // One module file that is watched, and the links that run it (a file named twice is loaded
  // once): a new build replaces the module of all of them, and no other link's.
  struct WatchedFile {
    std::string path;
    ModuleWatch watch;
    std::vector<std::size_t> links;
  };

  // Start-up, in order; each answers an exit status (0 when it worked).
  int LoadChain();
  void GroupWatchesByModule();
  int ChooseFirstInputs();
  int StartInputs();
  int OpenWindow();
  int StartDrawing();

  // The frame loop and its steps.
  int Loop();
  void HandleKeys();
  void HandleKey(int key);
  void ReloadIfRebuilt();
  void TakeInputFrames();
  void ShowWaiting();
  void DrawChain();
  void RecordFrame();
  void ShowFrame();
  void UpdateStatus();
  void Present();
  int Finish();

  client::FrameClock ClockForFrame() const;
  void Reload(WatchedFile& file);
  std::string InputCountMisfit(const WatchedFile& file, const client::PluginModule& fresh) const;
  void RefreshSections();
  std::string ChainNames() const;
  void TakeSnapshot();
  void ToggleRecording();
  void Notice(const std::string& text, bool problem);
  double FrameRateCap() const;
  // The exit status of a failure of `kind` (the message "" when already told).
  int Failed(FailureKind kind, const std::string& message);

  const LiveRequest request;
  const LiveReporting reporting;
  std::vector<WatchedFile> watched;      // none with --no-reload
  std::vector<std::string> firstInputs;  // the first module's inputs: SOURCE..., or test
  std::uint32_t width = 0, height = 0;   // the render size
  // The window and its GL context outlive everything below, which ends first.
  glcontext::HeadlessDisplay display;
  LiveWindow window;
  Chain chain;
  LiveInputs inputs;
  HostFramebuffer target;
  LivePanel panel;
  std::vector<PanelSection> sections;  // one per link
  LiveRecorder recorder;
  std::unique_ptr<FramePacer> pacer;
  std::unique_ptr<DrawTimer> timer;

  LiveStatus status;
  bool showPanel = true, showKeys = false, paused = false, quit = false;
  bool drawFailed = false;
  int exitStatus = 0;
  std::string reportedGLErrors;
  Clock::time_point start{}, statusTime{}, panelFiguresTime{};
  std::uint64_t shown = 0, shownAtStatus = 0, played = 0;
};

}  // namespace plughost
