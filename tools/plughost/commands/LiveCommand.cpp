// plughost live MODULE [SOURCE...] [--then MODULE...]: a module, or a chain of them, in real time
// in a window, on pictures, videos, cameras or the built-in test picture, with a control panel
// built from the modules' answers, snapshots, recording, and each module reloaded whenever its
// file changes.
#include <CLI/CLI.hpp>
#include <cstdlib>
#include <memory>
#include <string>

#include "tools/plughost/chain/HostClock.h"
#include "tools/plughost/cli/ChainOptions.h"
#include "tools/plughost/cli/CommandLine.h"
#include "tools/plughost/commands/Commands.h"
#include "tools/plughost/live/LiveApp.h"
#include "tools/plughost/live/LivePanel.h"
#include "tools/plughost/pictures/Picture.h"
#include "tools/plughost/platform/FileIdentity.h"
#include "tools/plughost/platform/OutputFile.h"
#include "tools/plughost/sources/DefaultSize.h"

namespace plughost {

namespace {

constexpr const char* kDescription =
    "Runs the plugin, or a chain of them (--then), in real time in a window, with a control\n"
    "panel built from the modules' parameters (a section per module in a chain). Each SOURCE\n"
    "is a picture file, a video file (played at its own rate, looped), `camera` (the first\n"
    "video device) or a device such as /dev/video0, or `test`, the built-in test picture. An\n"
    "effect takes one SOURCE (default: test), shown at the render size; a mixer takes as many\n"
    "as it has inputs, in order, each at its own size, and draws at the first one's size; a\n"
    "source takes none and draws at --size (default 1280x720). A module after --then gets the\n"
    "previous module's picture first, then its own --input SOURCEs. Each module's file is\n"
    "watched: when it changes (a rebuild) the new build replaces that module only, between two\n"
    "frames, keeping the values of the parameters whose names it still has. Without a display\n"
    "plughost starts its own Xvfb.";

// Holds everything DeclareLive binds to the command line. RunLive turns it into a LiveRequest.
struct LiveOptions {
  std::string module;
  std::vector<std::string> sources;
  ChainOptions chain;
  PixelSize size;          // 0x0: the source's own
  std::size_t frames = 0;  // 0: no limit
  float beatsPerMinute = kDefaultBeatsPerMinute;
  std::string record, snapshot, cameraFormat, maxFps;
  bool fullscreen = false, noPanel = false, noReload = false, noVsync = false;
  // Both pointers are set by DeclareLive and dereferenced by RunLive and ReadNumbers without a
  // check, so DeclareLive must run before the command does. Their count() tells an option given on
  // the command line apart from one left at its default.
  const CLI::Option* sizeGiven = nullptr;
  const CLI::Option* maxFpsGiven = nullptr;
};

// --max-fps: frames per second, 0 for no cap. False for anything else.
bool ParseFrameRateCap(const std::string& text, double* framesPerSecond) {
  // The whole text must parse: "60fps" stops at 'f' and is refused. Empty text is refused
  // explicitly, because strtod would leave `end` on the terminating '\0'. "nan" fails both
  // comparisons and "inf" exceeds 10000, so both are refused.
  char* end = nullptr;
  *framesPerSecond = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && *framesPerSecond >= 0.0 && *framesPerSecond <= 10000.0;
}

// Reads the numbers of the command line into `request`; an exit status. (--size and --frames
// were read and checked with the command line.)
int ReadNumbers(const LiveOptions& options, LiveRequest* request) {
  // A size of 0x0 means the source's own size.
  request->source.width = options.size.width;
  request->source.height = options.size.height;
  request->frameLimit = options.frames;
  request->beatsPerMinute = options.beatsPerMinute;
  // The cap is parsed only when --max-fps was given. Otherwise frameRateCap stays as LiveRequest
  // sets it.
  if (options.maxFpsGiven->count() && !ParseFrameRateCap(options.maxFps, &request->frameRateCap)) {
    return Fail(kExitUsage,
                "--max-fps '" + options.maxFps + "': expected frames per second, 0 for no cap");
  }
  return kExitSuccess;
}

// Outputs are checked before anything starts: a snapshot format plughost does not write, or a
// name or folder that cannot take them.
int CheckOutputs(const LiveRequest& request) {
  std::string error;
  PictureFormat format;
  // The snapshot's format is judged by its name alone. The format found is not used here, only
  // whether one was found.
  if (!request.snapshotPath.empty() && !PictureFormatFor(request.snapshotPath, &format, &error)) {
    return Fail(kExitUsage, error);
  }
  std::vector<std::string> outputs;
  // The snapshot and the recording are each checked when given. A name that cannot be written is a
  // failure, not a usage error.
  for (const std::string& output : {request.snapshotPath, request.recordPath}) {
    if (!output.empty() && !CanWriteOutput(output, &error)) return Fail(kExitFailure, error);
    if (!output.empty()) outputs.push_back(output);
  }
  // Everything the run reads is gathered: the SOURCEs, each linked module's file and its --input
  // files. OutputClash can then refuse, say, a --record path that names one of the module files.
  std::vector<std::string> read = request.sources;
  for (const LinkRequest& link : request.links) {
    read.push_back(link.module);
    read.insert(read.end(), link.inputs.begin(), link.inputs.end());
  }
  const std::string clash = OutputClash(outputs, read);
  return clash.empty() ? kExitSuccess : Fail(kExitUsage, clash);
}

int RunLive(const LiveOptions& options, const CommonOptions& common) {
  // Zero positional words means MODULE itself is missing.
  if (common.argumentWords == 0) return Fail(kExitUsage, "live needs a MODULE");
  LiveRequest request;
  std::string error;
  // ReadChainRequest turns MODULE and the --then groups into the list of links. A malformed chain
  // is a usage error.
  if (!ReadChainRequest(options.chain, options.module, &request.links, &error)) {
    return Fail(kExitUsage, error);
  }
  // How many SOURCEs the first module takes is checked once it is loaded.
  request.sources = options.sources;
  request.source.cameraFormat = options.cameraFormat;
  // Giving --size counts even when its value equals the default; the option's count, not its
  // value, is what matters.
  request.sizeGiven = options.sizeGiven->count() > 0;
  request.noVsync = options.noVsync;
  request.fullScreen = options.fullscreen;
  request.showPanel = !options.noPanel;
  request.watchModule = !options.noReload;
  request.verbose = common.verbose;
  request.recordPath = options.record;
  request.snapshotPath = options.snapshot;
  // Numbers and outputs are checked before LiveApp is constructed, so a bad command line stops
  // before any window or module is opened.
  if (const int status = ReadNumbers(options, &request)) return status;
  if (const int status = CheckOutputs(request)) return status;
  LiveReporting reporting;
  // LiveApp reports failures and loads through these callbacks. `verbose` is captured by value, so
  // the callback does not depend on `common` staying alive.
  reporting.fail = [](const Failure& failure) { return Report(failure); };
  reporting.loaded = [verbose = common.verbose](const client::PluginModule& module) {
    NoteWhenItCannotLog(module, verbose);
  };
  LiveApp app(request, reporting);
  return app.Run();
}

}  // namespace

// As with the other commands, the options are shared with the returned run function, so CLI11 can
// fill them during parsing and RunLive can read them later.
CommandRun DeclareLive(CLI::App& command) {
  auto options = std::make_shared<LiveOptions>();
  command.description(kDescription);
  command.footer(std::string("Keys in the window:\n") + kLiveKeys);
  command.add_option("MODULE", options->module, "the plugin module (.so or .dll)")->required();
  command.add_option("SOURCE", options->sources,
                     "the module's inputs in order: each a picture, a video, camera,\n"
                     "a device path, or test (an effect's default)");
  // The ChainOptions returned here hold the --set and --then bindings that ReadChainRequest reads
  // in RunLive.
  options->chain = DeclareChainOptions(command,
                                       "set a parameter of the module named last before it, as in\n"
                                       "render; A..B ramps over --frames",
                                       "a further input of the module after --then (after the\n"
                                       "previous module's picture): any SOURCE");
  options->sizeGiven =
      DeclareSizeOption(command, "--size", &options->size, DefaultSizeText(),
                        "the render size (default: the first SOURCE's; " + DefaultSizeText() +
                            " for\ntest, cameras and sources)");
  command.add_flag("--fullscreen", options->fullscreen, "start full screen on the primary monitor");
  command.add_flag("--no-panel", options->noPanel, "start with the panel hidden (Tab shows it)");
  command
      .add_option("--record", options->record,
                  "record from the first frame into the video file OUT")
      ->type_name("OUT");
  DeclareCountOption(command, "--frames", &options->frames, kAnyCount, "quit after N shown frames");
  command
      .add_option("--snapshot", options->snapshot,
                  "on quitting, write the last picture (as render would)")
      ->type_name("OUT.png");
  DeclareTempoOption(command, &options->beatsPerMinute,
                     "the tempo sent with every frame, with the bar phase of the\n"
                     "frame's time: fract(time x BPM / 240)");
  command
      .add_option("--camera-format", options->cameraFormat,
                  "the camera's input format for ffmpeg (e.g. mjpeg, yuyv422)")
      ->type_name("FMT");
  command.add_flag("--no-reload", options->noReload, "do not watch the module files");
  command.add_flag("--no-vsync", options->noVsync,
                   "buffer swaps do not wait for the display, and no cap unless --max-fps");
  // The option pointer is kept so ReadNumbers can tell an absent --max-fps from an empty one.
  options->maxFpsGiven =
      command
          .add_option("--max-fps", options->maxFps,
                      "draw at most N frames a second (default: the display's refresh rate, 60 "
                      "when unknown; 0: no cap)")
          ->type_name("N");
  // Runs after parsing, with the options CLI11 filled in.
  return [options](const CommonOptions& common) { return RunLive(*options, common); };
}

}  // namespace plughost
