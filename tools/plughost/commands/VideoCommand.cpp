// plughost video MODULE [INPUT...] OUTPUT [--then MODULE...]: a video through one instance of
// a module, or a chain of them, into a video file; or a source recorded for --duration seconds.
// The run itself is VideoPipeline's; here the command line becomes a VideoJob.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "client/PathText.h"
#include "tools/plughost/chain/Chain.h"
#include "tools/plughost/chain/HostClock.h"
#include "tools/plughost/chain/InputCounts.h"
#include "tools/plughost/cli/ChainOptions.h"
#include "tools/plughost/cli/CommandLine.h"
#include "tools/plughost/cli/Progress.h"
#include "tools/plughost/commands/Commands.h"
#include "tools/plughost/ffmpeg/Ffmpeg.h"
#include "tools/plughost/frames/VideoPipeline.h"
#include "tools/plughost/gl/RendererLimits.h"
#include "tools/plughost/platform/FileIdentity.h"
#include "tools/plughost/platform/OutputFile.h"
#include "tools/plughost/sources/DefaultSize.h"
#include "tools/plughost/sources/LinkInputs.h"

namespace plughost {

namespace {

// A source's recording ends here (a little over three days at 30 fps), long before its frame
// count or times could lose precision.
constexpr double kMostSourceFrames = 1e7;

constexpr const char* kDescription =
    "Runs a video through one instance of the plugin, or a chain of them (--then), and encodes\n"
    "OUTPUT with ffmpeg (container and codec by its extension, e.g. .mp4, .mkv, .webm, .mov,\n"
    ".gif). The arguments after MODULE are the module's inputs in order, then OUTPUT:\n"
    "  an effect  video MODULE INPUT OUTPUT\n"
    "  a mixer    video MODULE INPUT INPUT... OUTPUT\n"
    "  a source   video MODULE OUTPUT --duration SECONDS [--rate FPS] [--size WxH]\n"
    "The first INPUT is decoded frame by frame with ffmpeg and gives OUTPUT its frames, their\n"
    "times, its audio and its size (a mixer's may be set with --size). Each frame is sent its\n"
    "time in seconds and keeps it in OUTPUT; a rotation tag is applied and colour tags are\n"
    "kept. Every other input (a mixer's after the first, a later link's --input) keeps its own\n"
    "size: a PNG or JPEG file (known by its first bytes) is a picture shown on every frame;\n"
    "any other file is a clip that shows at each frame's time the frame a player shows then,\n"
    "looping when it is shorter. A source's frame n is sent the time n / FPS. OUTPUT appears\n"
    "only when it is complete. Exit status 3: the first INPUT is damaged, and OUTPUT holds the\n"
    "frames that could be decoded. Needs ffmpeg and ffprobe on the PATH.";

struct VideoOptions {
  std::string module;
  // Every argument after MODULE: the first module's inputs, then OUTPUT (see PlanWords).
  std::vector<std::string> words;
  ChainOptions chain;
  PixelSize size{kDefaultWidth, kDefaultHeight};
  double duration = 0.0;
  std::string rate = std::to_string(kDefaultFramesPerSecond);
  float beatsPerMinute = kDefaultBeatsPerMinute;
  bool floatTarget = false;
  std::vector<std::string> encodeWords;  // --encode, split into words
  bool renderOnly = false;
  const CLI::Option* sizeGiven = nullptr;
  const CLI::Option* durationGiven = nullptr;
  const CLI::Option* rateGiven = nullptr;
};

// The first module's inputs, in order, and OUTPUT.
struct VideoPlan {
  std::vector<std::string> inputs;
  std::string output;
};

// "video takes MODULE INPUT OUTPUT" for an effect, "MODULE INPUT... OUTPUT" for a mixer,
// "MODULE OUTPUT" for a source.
std::string VideoUsage(const client::ModuleIdentity& first, bool renderOnly) {
  std::string usage = renderOnly ? "video --render-only takes MODULE" : "video takes MODULE";
  if (first.maximumInputs == 1) usage += " INPUT";
  if (first.maximumInputs > 1) usage += " INPUT...";
  return usage + (renderOnly ? " [OUTPUT]" : " OUTPUT");
}

// The line for a run without OUTPUT: what is missing and the form to type, e.g. "video needs
// OUTPUT, the video file to write after the input: plughost video MODULE INPUT OUTPUT.mp4".
std::string MissingOutput(const client::ModuleIdentity& first) {
  std::string form = "plughost video MODULE";
  if (first.maximumInputs == 1) form += " INPUT";
  if (first.maximumInputs > 1) form += " INPUT INPUT...";
  form += " OUTPUT.mp4";
  if (first.maximumInputs == 0) form += " --duration SECONDS";
  const char* after = first.maximumInputs == 0   ? ""
                      : first.maximumInputs == 1 ? " after the input"
                                                 : " after the inputs";
  return std::string("video needs OUTPUT, the video file to write") + after + ": " + form;
}

// An OUTPUT that is a folder: the file to give instead, named after the first input (or the
// module) as render names its pictures.
std::string OutputIsAFolder(const std::string& output, const std::vector<std::string>& inputs,
                            const std::string& module) {
  const std::string stem =
      client::TextOf(client::PathOf(inputs.empty() ? module : inputs[0]).stem());
  return "OUTPUT '" + output + "' is a folder; give the video file to write, e.g. '" +
         client::TextOf(client::PathOf(output) / client::PathOf(stem + ".mp4")) + "'";
}

// Splits the words after MODULE into the first module's inputs and OUTPUT, which is the last
// word; with --render-only, OUTPUT may be left out, so the last word is OUTPUT only when there
// are more words than the module takes inputs. Refuses a count the module does not take, and
// an OUTPUT that cannot be written.
int PlanWords(const VideoOptions& options, const Chain& chain, VideoPlan* plan) {
  const client::ModuleIdentity& first = chain.FirstModule().Identity();
  plan->inputs = options.words;
  const bool lastIsOutput = !options.renderOnly || plan->inputs.size() > first.maximumInputs;
  if (lastIsOutput && !plan->inputs.empty()) {
    plan->output = plan->inputs.back();
    plan->inputs.pop_back();
  }
  std::string refused = InputCountRefusal(chain.LinkName(0), first, plan->inputs.size());
  // OUTPUT was left out, and the last input read as it: no word at all, or as many words as the
  // module takes inputs where the last can only be an input (the one word an effect takes, or
  // a file that exists: an output may be new, an input may not).
  std::error_code ignored;
  const bool outputLeftOut =
      options.words.empty() ||
      (!refused.empty() && InputCountRefusal("", first, options.words.size()).empty() &&
       (options.words.size() == 1 ||
        std::filesystem::exists(client::PathOf(plan->output), ignored)));
  if (!options.renderOnly && outputLeftOut) return Fail(kExitUsage, MissingOutput(first));
  if (!refused.empty()) {
    return Fail(kExitUsage, VideoUsage(first, options.renderOnly) + ": " + refused);
  }
  if (options.renderOnly) return kExitSuccess;  // OUTPUT is not written
  if (plan->output.find('%') != std::string::npos) {
    return Fail(kExitUsage, "OUTPUT '" + plan->output + "' names an image sequence; " +
                                "write a video file (.mp4, .mkv, .webm, ...)");
  }
  if (std::filesystem::is_directory(client::PathOf(plan->output), ignored)) {
    return Fail(kExitUsage, OutputIsAFolder(plan->output, plan->inputs, options.module));
  }
  std::string error;
  if (!CanWriteOutput(plan->output, &error)) return Fail(kExitFailure, error);
  std::vector<std::string> read = chain.FilesRead();
  read.insert(read.end(), plan->inputs.begin(), plan->inputs.end());
  const std::string clash = OutputClash({plan->output}, read);
  return clash.empty() ? kExitSuccess : Fail(kExitUsage, clash);
}

// --duration and --rate belong to a run without inputs, --size to one without a first input
// of the output's size to follow (a source, a mixer).
int CheckTimingOptions(const VideoOptions& options, const Chain& chain, const VideoPlan& plan) {
  const std::string name = chain.LinkName(0);
  if (plan.inputs.empty()) {
    if (options.durationGiven->count()) return kExitSuccess;
    return Fail(kExitUsage, "video needs --duration SECONDS to record " + name +
                                ", which is given no input (and --rate FPS, default " +
                                std::to_string(kDefaultFramesPerSecond) + ")");
  }
  if (options.durationGiven->count() || options.rateGiven->count()) {
    return Fail(kExitUsage, std::string(options.durationGiven->count() ? "--duration" : "--rate") +
                                " is for a source: the first INPUT sets how long OUTPUT lasts "
                                "and its frame times");
  }
  if (options.sizeGiven->count() && chain.FirstModule().Identity().minimumInputs < 2) {
    return Fail(kExitUsage,
                "--size is for a source or a mixer; OUTPUT has the size of " + name + "'s INPUT");
  }
  return kExitSuccess;
}

// What the frames are: the first input's, as ffprobe describes them, at --size when given; or
// a source's, --duration seconds at --rate, at --size.
int DescribeFrames(const VideoOptions& options, const VideoPlan& plan, VideoJob* job) {
  std::string error;
  if (plan.inputs.empty()) {
    job->clip = ConstantRateVideo(options.size.width, options.size.height, options.rate);
    const double frames = std::round(options.duration * job->clip.framesPerSecond);
    if (frames > kMostSourceFrames) {
      char counts[96];
      std::snprintf(counts, sizeof counts, "--duration %g at --rate %s is over %.0f frames",
                    options.duration, options.rate.c_str(), kMostSourceFrames);
      return Fail(kExitUsage, counts);
    }
    job->clip.frameCount = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(frames));
    job->output = job->clip;
    return kExitSuccess;
  }
  job->inputPath = plan.inputs[0];
  if (!ProbeVideo(job->inputPath, &job->clip, &error)) return Fail(kExitFailure, error);
  job->output = job->clip;
  if (options.sizeGiven->count()) {
    job->output.width = options.size.width;
    job->output.height = options.size.height;
  }
  return kExitSuccess;
}

void PrintClip(const std::string& path, const VideoInfo& info) {
  std::fprintf(stderr, "plughost: %s: %ux%u (turned %d degrees), %g fps%s, %llu frames%s%s%s\n",
               path.c_str(), info.width, info.height, info.rotation, info.framesPerSecond,
               info.constantRate ? "" : " on average (variable rate)",
               static_cast<unsigned long long>(info.frameCount),
               info.hasAudio ? ", with audio" : "", info.colorSpace.empty() ? "" : ", colours ",
               info.colorSpace.c_str());
}

// The renderer takes the clip and the output; every further input fits the limits.
int CheckSizes(const VideoOptions& options, const VideoJob& job, PictureLimits* limits) {
  if (job.HasClip()) {
    const std::string tooLarge =
        CheckFramebufferSize("video '" + job.inputPath + "'", job.clip.width, job.clip.height);
    if (!tooLarge.empty()) return Fail(kExitFailure, tooLarge);
  }
  if (!job.HasClip() || options.sizeGiven->count()) {
    const std::string tooLarge =
        CheckFramebufferSize("--size", job.output.width, job.output.height);
    if (!tooLarge.empty()) return Fail(kExitUsage, tooLarge);
  }
  *limits = RendererPictureLimits();
  return kExitSuccess;
}

int CheckEncoder(const VideoJob& job) {
  std::string error;
  const EncoderCheck check =
      CheckEncoderAccepts(job.outputPath, job.output, job.encodeWords, &error);
  if (check == EncoderCheck::kAccepted) return kExitSuccess;
  return Fail(check == EncoderCheck::kRefused ? kExitUsage : kExitFailure, error);
}

// The modules as the summary names them: "VEX ASCII then Plughost Mixer".
std::string ChainNames(const Chain& chain) {
  std::string names = chain.FirstModule().DisplayName();
  for (std::size_t i = 1; i < chain.Size(); ++i) {
    names += " then " + chain.Link(i).module->DisplayName();
  }
  return names;
}

// The run's lines in the order it had them, then its failure: the summary goes out before a
// damaged clip is named.
int ReportVideoRun(const VideoRunReport& report, bool drawn, const Failure& failure) {
  if (!report.timeLine.empty()) std::fputs(report.timeLine.c_str(), stderr);
  if (!report.summary.empty()) {
    std::fputs(report.summary.c_str(), stdout);
    std::fflush(stdout);
  }
  return drawn ? kExitSuccess : Report(failure);
}

// Makes the clip's texture and the target, starts the chain over the output and runs.
int DrawVideo(const VideoOptions& options, const VideoJob& job, Chain& chain, LinkInputs& further) {
  std::string error;
  InputTexture clip;
  if (job.HasClip()) clip.Create(job.clip.width, job.clip.height);
  HostFramebuffer target;
  const glcontext::ColorFormat format = TargetFormat(options.floatTarget);
  if (!target.Create(job.output.width, job.output.height, format, &error)) {
    return Fail(kExitFailure, error);
  }
  const std::size_t frameCount = static_cast<std::size_t>(job.output.frameCount);
  if (const int status =
          StartChain(chain, job.output.width, job.output.height, format, frameCount)) {
    return status;
  }
  FrameRenderer renderer(chain, job.HasClip() ? &clip : nullptr, further, target, job.clip,
                         job.beatsPerMinute);
  VideoRunReport report;
  Failure failure;
  bool drawn = false;
  if (!options.renderOnly) {
    const RunProgressMaker progress = [](std::uint64_t total) {
      return std::make_unique<Progress>("video", total);
    };
    drawn = EndToEnd(renderer, job, progress, &report, &failure);
  } else {
    DecoderProcess decoder;
    if (job.HasClip() && !decoder.Start(job.inputPath, job.clip, &error)) {
      return Fail(kExitFailure, error);
    }
    drawn = RenderOnly(renderer, job.HasClip() ? &decoder : nullptr, job, &report, &failure);
  }
  return ReportVideoRun(report, drawn, failure);
}

int RunVideo(const VideoOptions& options, const CommonOptions& common) {
  if (common.argumentWords == 0) return Fail(kExitUsage, "video needs a MODULE");
  std::string error;
  glcontext::GLSession gl;  // declared first: the chain's instances end while it is current
  Chain chain;
  if (const int status = LoadChain(chain, options.chain, options.module, common.verbose)) {
    return status;
  }
  VideoPlan plan;
  if (const int status = PlanWords(options, chain, &plan)) return status;
  if (const int status = CheckTimingOptions(options, chain, plan)) return status;
  VideoJob job;
  job.outputPath = plan.output;
  job.encodeWords = options.encodeWords;
  job.beatsPerMinute = options.beatsPerMinute;
  job.names = ChainNames(chain);
  job.verbose = common.verbose;
  if (const int status = DescribeFrames(options, plan, &job)) return status;

  if (const int status = StartGL(gl, common.verbose)) return status;
  PictureLimits limits;
  if (const int status = CheckSizes(options, job, &limits)) return status;
  LinkInputs further;
  // The first link's inputs after the clip: a mixer's further inputs.
  const std::vector<std::string> mixed(plan.inputs.begin() + (plan.inputs.empty() ? 0 : 1),
                                       plan.inputs.end());
  if (!further.Open(chain, mixed, limits, &error)) return Fail(kExitFailure, error);
  if (!options.renderOnly) {
    if (const int status = CheckEncoder(job)) return status;
  }
  if (common.verbose && job.HasClip()) PrintClip(job.inputPath, job.clip);
  return DrawVideo(options, job, chain, further);
}

}  // namespace

CommandRun DeclareVideo(CLI::App& command) {
  auto options = std::make_shared<VideoOptions>();
  command.description(kDescription);
  command.add_option("MODULE", options->module, "the plugin module (.so or .dll)")->required();
  command.add_option("INPUT", options->words,
                     "the module's inputs, in order: video clips or pictures\n"
                     "(none for a source)");
  // The words after MODULE all land in `words` (a list takes every word that comes), and the
  // run takes the last of them as OUTPUT: this declaration gives OUTPUT its place in the usage
  // line and its line in --help.
  command.add_option("OUTPUT",
                     "the video file to write, after the inputs; may be left\nout with "
                     "--render-only");
  options->chain =
      DeclareChainOptions(command,
                          "set a parameter of the module named last before it, by name\n"
                          "(any case) or id. A..B ramps a value linearly from the first\n"
                          "frame to the last",
                          "a further input of the module after --then (after the previous\n"
                          "output): a picture, or a clip that loops");
  const std::string defaultSize = DefaultSizeText();
  options->sizeGiven =
      DeclareSizeOption(command, "--size", &options->size, defaultSize,
                        "the output's size: a source's (default " + defaultSize +
                            ") or a\nmixer's (default: its first INPUT's); refused for an effect");
  options->durationGiven =
      DeclareSecondsOption(command, "--duration", &options->duration,
                           "how long to record a source, which needs it; refused\n"
                           "with an INPUT, whose length counts");
  options->rateGiven = DeclareRateOption(command, "--rate", &options->rate,
                                         "a source's frames per second (default " +
                                             std::to_string(kDefaultFramesPerSecond) +
                                             "); refused\nwith an INPUT, whose frame times count");
  DeclareTempoOption(command, &options->beatsPerMinute,
                     "the tempo sent with every frame, with the bar phase of the\n"
                     "frame's time: fract(time x BPM / 240)");
  command.add_flag("--float", options->floatTarget,
                   "let the plugin draw into an RGBA16F framebuffer (default RGBA8)");
  DeclareWordsOption(command, "--encode", &options->encodeWords,
                     "extra ffmpeg output options, e.g. \"-c:v libx264 -crf 18\",\n"
                     "split into words as a shell does (quote a word that holds\n"
                     "spaces); H.264 outputs use -preset veryfast unless these say\n"
                     "otherwise")
      ->type_name("OPTIONS");
  command.add_flag("--render-only", options->renderOnly,
                   "decode, upload, draw and read back every frame as a real run\n"
                   "does, but encode and write nothing (OUTPUT may be left out);\n"
                   "prints the frames per second of the GL work alone, decoding\n"
                   "not counted");
  return [options](const CommonOptions& common) { return RunVideo(*options, common); };
}

}  // namespace plughost
