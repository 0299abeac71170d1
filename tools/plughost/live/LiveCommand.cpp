// plughost live MODULE [SOURCE]: the module in real time in a window, on a picture, a video, a
// camera or the built-in test picture, with a control panel built from the module's answers,
// snapshots, recording, and the module reloaded whenever its file changes.
#include <CLI/CLI.hpp>
#include <cstdlib>
#include <memory>
#include <string>

#include "tools/plughost/CommandLine.h"
#include "tools/plughost/Commands.h"
#include "tools/plughost/Picture.h"
#include "tools/plughost/live/LiveApp.h"
#include "tools/plughost/live/LivePanel.h"
#include "tools/plughost/platform/OutputFile.h"

namespace plughost {

namespace {

// The help text CLI11 shows for the command, set by DeclareLive through command.description.
constexpr const char* kDescription =
    "Runs the plugin in real time in a window, with a control panel built from the module's\n"
    "parameters. SOURCE is a picture file, a video file (played at its own rate, looped),\n"
    "`camera` (the first video device) or a device such as /dev/video0, or `test`, the\n"
    "built-in test picture (the default). The module file is watched: when it changes (a\n"
    "rebuild) the new build replaces the running one between two frames, keeping the values of\n"
    "the parameters whose names it still has. Without a display plughost starts its own Xvfb.";

// The raw option values CLI11 writes into while parsing. The three Option pointers are kept so
// that RunLive can ask count() whether --size, --bpm or --max-fps actually appeared, since the
// plain fields alone cannot tell a default from a given value.
struct LiveOptions {
  std::string module;
  std::string source;
  std::vector<std::string> assignments;
  PixelSize size;          // 0x0: the source's own
  std::size_t frames = 0;  // 0: no limit
  std::string bpm, record, snapshot, cameraFormat, maxFps;
  bool fullscreen = false, noPanel = false, noReload = false, noVsync = false;
  const CLI::Option* sizeGiven = nullptr;
  const CLI::Option* bpmGiven = nullptr;
  const CLI::Option* maxFpsGiven = nullptr;
};

// --max-fps: frames per second, 0 for no cap. False for anything else.
bool ParseFrameRateCap(const std::string& text, double* framesPerSecond) {
  // strtod leaves `end` at the first character it did not use, so a value is accepted only when
  // the whole text is a number within 0 to 10000. "30" gives 30; "30x" stops at 'x' and fails;
  // "-1" fails the range check; "nan" fails because every comparison with NaN is false. The empty
  // text is refused on its own, because strtod would return 0 for it.
  char* end = nullptr;
  *framesPerSecond = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && *framesPerSecond >= 0.0 && *framesPerSecond <= 10000.0;
}

// Reads the numbers of the command line into `request`; an exit status. (--size and --frames
// were read and checked with the command line.)
int ReadNumbers(const LiveOptions& options, LiveRequest* request) {
  // Copied whether or not --size was given: 0x0 then stands for the source's own size.
  request->source.width = options.size.width;
  request->source.height = options.size.height;
  request->frameLimit = options.frames;
  // Read only when --bpm was given, so beatsPerMinute otherwise stays 0, which means no tempo.
  // `!(beats > 0.0f)` refuses 0, negatives and NaN together. "120" passes; "0" and "1200" fail.
  if (options.bpmGiven->count()) {
    char* end = nullptr;
    const std::string& text = options.bpm;
    const float beats = std::strtof(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(beats > 0.0f) || beats > 1000.0f) {
      return Fail(kExitUsage, "--bpm '" + text + "': expected beats per minute, above 0");
    }
    request->beatsPerMinute = beats;
  }
  // When --max-fps is absent, frameRateCap keeps its -1 default, meaning not given, which is
  // different from an explicit 0 meaning no cap.
  if (options.maxFpsGiven->count() && !ParseFrameRateCap(options.maxFps, &request->frameRateCap)) {
    return Fail(kExitUsage,
                "--max-fps '" + options.maxFps + "': expected frames per second, 0 for no cap");
  }
  return kExitSuccess;
}

// Outputs are checked before anything starts: a folder that cannot take them, or a snapshot
// format plughost does not write.
int CheckOutputs(const LiveRequest& request) {
  // Each non-empty output folder is inspected before the format is checked. A target that cannot
  // be written is a runtime failure (kExitFailure); an unknown snapshot extension is a usage error
  // (kExitUsage).
  std::string error;
  for (const std::string& output : {request.snapshotPath, request.recordPath}) {
    if (output.empty()) continue;
    OutputTarget where;
    if (!InspectTarget(output, &where, &error)) return Fail(kExitFailure, error);
  }
  PictureFormat format;
  if (!request.snapshotPath.empty() && !PictureFormatFor(request.snapshotPath, &format, &error)) {
    return Fail(kExitUsage, error);
  }
  return kExitSuccess;
}

int RunLive(const LiveOptions& options, const CommonOptions& common) {
  // The positional words must be MODULE plus at most one SOURCE. None gets the "needs a MODULE"
  // message, and three or more get the other one.
  if (common.argumentWords == 0 || common.argumentWords > 2) {
    return Fail(kExitUsage, common.argumentWords == 0
                                ? "live needs a MODULE"
                                : "live takes one MODULE and at most one SOURCE");
  }
  LiveRequest request;
  request.modulePath = options.module;
  // An omitted SOURCE becomes "test", the built-in picture.
  request.source.spec = options.source.empty() ? "test" : options.source;
  request.source.cameraFormat = options.cameraFormat;
  request.sizeGiven = options.sizeGiven->count() > 0;
  request.assignments = options.assignments;
  request.noVsync = options.noVsync;
  request.fullScreen = options.fullscreen;
  request.showPanel = !options.noPanel;
  request.watchModule = !options.noReload;
  request.verbose = common.verbose;
  request.recordPath = options.record;
  request.snapshotPath = options.snapshot;
  // Both checks answer 0 on success, so the first nonzero status is returned at once, and nothing
  // is opened when an option or output is bad.
  if (const int status = ReadNumbers(options, &request)) return status;
  if (const int status = CheckOutputs(request)) return status;
  LiveApp app(request);
  return app.Run();
}

}  // namespace

// The options sit in a shared_ptr captured by the returned callback, so the fields CLI11 writes
// into stay alive from declaration until the command runs.
CommandRun DeclareLive(CLI::App& command) {
  auto options = std::make_shared<LiveOptions>();
  command.description(kDescription);
  command.footer(std::string("Keys in the window:\n") + kLiveKeys);
  command.add_option("MODULE", options->module, "the plugin module (.so or .dll)")->required();
  command.add_option("SOURCE", options->source,
                     "a picture, a video, camera, a device path, or test (the default)");
  DeclareSetOption(command, &options->assignments,
                   "set a parameter, as in render; A..B ramps over --frames");
  // DeclareSizeOption returns the option itself; it is kept so that RunLive can tell an explicit
  // --size from the 1280x720 default.
  options->sizeGiven =
      DeclareSizeOption(command, "--size", &options->size, "1280x720",
                        "the render size (default: the source's; 1280x720 for test and cameras)");
  command.add_flag("--fullscreen", options->fullscreen, "start full screen on the primary monitor");
  command.add_flag("--no-panel", options->noPanel, "start with the panel hidden (Tab shows it)");
  command
      .add_option("--record", options->record,
                  "record from the first frame into the video file OUT")
      ->type_name("OUT");
  DeclareCountOption(command, "--frames", &options->frames, kAnyCount, "quit after N shown frames");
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
  // Run after parsing; it reads the options CLI11 filled and answers the command's exit status.
  return [options](const CommonOptions& common) { return RunLive(*options, common); };
}

}  // namespace plughost
