// plughost render MODULE [INPUT...] [--then MODULE...] -o OUTPUT: pictures through one instance
// of a module, or a chain of them, into picture files.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "client/ModuleKind.h"
#include "client/PathText.h"
#include "tools/plughost/chain/Chain.h"
#include "tools/plughost/chain/HostClock.h"
#include "tools/plughost/chain/InputCounts.h"
#include "tools/plughost/cli/ChainOptions.h"
#include "tools/plughost/cli/CommandLine.h"
#include "tools/plughost/cli/Progress.h"
#include "tools/plughost/commands/Commands.h"
#include "tools/plughost/gl/HostFramebuffer.h"
#include "tools/plughost/gl/InputTexture.h"
#include "tools/plughost/gl/RendererLimits.h"
#include "tools/plughost/pictures/Picture.h"
#include "tools/plughost/platform/FileIdentity.h"
#include "tools/plughost/platform/OutputFile.h"
#include "tools/plughost/platform/Signals.h"
#include "tools/plughost/sources/DefaultSize.h"
#include "tools/plughost/sources/StillInputs.h"

namespace plughost {

namespace {

// Pictures are sent host times as frames of a clip at this rate, from --time on.
constexpr double kStillFramesPerSecond = 30.0;
constexpr const char* kTestPictureName = "test-picture";

// One output picture and the pictures its first module is handed. No input: the built-in
// test picture for a module that takes inputs, nothing for a source.
struct Job {
  std::vector<std::string> inputs;
  std::string output;
};

// How the chain's first module takes the command's pictures.
enum class InputUse {
  kNone,      // no input: one picture at --size
  kOneEach,   // one output per picture, as a host runs an effect on each clip
  kTogether,  // every picture in order, one output
};

// By the module's kind (client/ModuleKind.h): a source takes none, an effect one each, a mixer
// all together. A module of no kind goes by its counts: none when it takes none at most, all
// together from a minimum of two (its count is then refused in those words), else one each
// (0 to N, 1 to N).
InputUse InputUseOf(const client::ModuleIdentity& identity) {
  switch (client::KindOf(identity.minimumInputs, identity.maximumInputs)) {
    case client::ModuleKind::kSource:
      return InputUse::kNone;
    case client::ModuleKind::kEffect:
      return InputUse::kOneEach;
    case client::ModuleKind::kMixer:
      return InputUse::kTogether;
    case client::ModuleKind::kOther:
      break;
  }
  if (identity.maximumInputs == 0) return InputUse::kNone;
  return identity.minimumInputs >= 2 ? InputUse::kTogether : InputUse::kOneEach;
}

bool IsFolder(const std::string& path) {
  std::error_code code;
  return std::filesystem::is_directory(client::PathOf(path), code);
}

std::string OutputNameFor(const std::vector<std::string>& inputs) {
  const std::string stem =
      inputs.empty() ? kTestPictureName : client::TextOf(client::PathOf(inputs[0]).stem());
  return stem + ".png";
}

std::string Join(const std::string& folder, const std::string& name) {
  return client::TextOf(client::PathOf(folder) / client::PathOf(name));
}

struct RenderOptions {
  std::string module;
  std::vector<std::string> inputs;
  std::string output;
  ChainOptions chain;
  PixelSize size{kDefaultWidth, kDefaultHeight};
  double startSeconds = 0.0;    // --time: the first picture's host time
  float beatsPerMinute = 0.0f;  // --tempo; 0: no tempo sent
  bool floatTarget = false;
  bool printValues = false;
  const CLI::Option* outputGiven = nullptr;
  const CLI::Option* sizeGiven = nullptr;
};

// Where each picture goes: one job for a source or a mixer, one per picture for an effect
// (several need a folder and distinct names). Answers the exit status.
int PlanJobs(const RenderOptions& options, const Chain& chain, std::vector<Job>* jobs) {
  const client::ModuleIdentity& first = chain.FirstModule().Identity();
  const std::vector<std::string>& inputs = options.inputs;
  const std::string& output = options.output;
  const InputUse use = InputUseOf(first);
  if (use != InputUse::kOneEach) {
    const std::string refused = InputCountRefusal(chain.LinkName(0), first, inputs.size());
    if (!refused.empty()) return Fail(kExitUsage, refused);
  }
  if (use == InputUse::kOneEach && options.sizeGiven->count() && !inputs.empty()) {
    return Fail(kExitUsage, "--size is for the built-in test picture only");
  }
  if (use != InputUse::kOneEach || inputs.size() <= 1) {
    const std::string file = IsFolder(output) ? Join(output, OutputNameFor(inputs)) : output;
    jobs->push_back({inputs, file});
    return kExitSuccess;
  }
  std::set<std::string> names;
  for (const std::string& input : inputs) {
    const std::string name = OutputNameFor({input});
    if (!names.insert(name).second) {
      return Fail(kExitUsage, "two inputs would both be written to '" + Join(output, name) +
                                  "'; render them separately");
    }
    jobs->push_back({{input}, Join(output, name)});
  }
  return kExitSuccess;
}

// Every output can be written and every input read, before anything is drawn. Several outputs
// go into a folder that is made when it does not exist yet (EnsureFolder, before the first
// picture); until then only their names can be judged.
int CheckFiles(const std::vector<Job>& jobs, const Chain& chain) {
  std::string error;
  std::vector<std::string> inputs = chain.FilesRead(), outputs;
  for (const Job& job : jobs) {
    PictureFormat format;
    if (!PictureFormatFor(job.output, &format, &error)) return Fail(kExitUsage, error);
    const std::string folder = client::TextOf(client::PathOf(job.output).parent_path());
    OutputTarget where;
    const bool writable = jobs.size() > 1 && !IsFolder(folder)
                              ? InspectTarget(job.output, &where, &error)
                              : CanWriteOutput(job.output, &error);
    if (!writable) return Fail(kExitFailure, error);
    inputs.insert(inputs.end(), job.inputs.begin(), job.inputs.end());
    outputs.push_back(job.output);
  }
  for (const std::string& input : inputs) {
    std::FILE* file = std::fopen(input.c_str(), "rb");
    if (!file) {
      return Fail(kExitFailure, "cannot read input '" + input + "': " + std::strerror(errno));
    }
    std::fclose(file);
  }
  const std::string clash = OutputClash(outputs, inputs);
  if (!clash.empty()) return Fail(kExitUsage, clash);
  return kExitSuccess;
}

// The textures a job hands the chain's first link: its pictures, or the test picture.
class RenderInputs {
 public:
  RenderInputs(const RenderOptions& options, const PictureLimits& limits)
      : options(options), limits(limits) {}

  // The job's pictures in textures of their own sizes, and the output's size: the first
  // picture's, or --size without one (and for a mixer given --size).
  int LoadJob(const Job& job, InputUse use, PixelSize* outputSize) {
    const bool testPicture = job.inputs.empty() && use != InputUse::kNone;
    const std::size_t count = testPicture ? 1 : job.inputs.size();
    while (textures.size() < count) textures.push_back(std::make_unique<InputTexture>());
    first.clear();
    for (std::size_t i = 0; i < count; ++i) {
      Picture picture;
      if (testPicture) {
        picture = MakeTestPicture(options.size.width, options.size.height);
      } else if (const int status = Read(job.inputs[i], &picture)) {
        return status;
      }
      InputTexture& texture = *textures[i];
      if (picture.width != texture.Info().width || picture.height != texture.Info().height) {
        texture.Create(picture.width, picture.height);
      }
      texture.Upload(picture.rgba.data(), true);
      first.push_back(&texture.Info());
    }
    const bool sized = first.empty() || (use == InputUse::kTogether && options.sizeGiven->count());
    *outputSize = sized ? options.size : PixelSize{first[0]->width, first[0]->height};
    return kExitSuccess;
  }

  const std::vector<const TextureInfo*>& First() const { return first; }

 private:
  int Read(const std::string& path, Picture* picture) {
    std::string error;
    return ReadStill(path, limits, picture, &error) ? kExitSuccess : Fail(kExitFailure, error);
  }

  const RenderOptions& options;
  const PictureLimits limits;
  std::vector<std::unique_ptr<InputTexture>> textures;
  std::vector<const TextureInfo*> first;
};

// Draws the jobs one after another through one chain of instances, started over the first
// job's size and resized when a later picture's size differs; writes each output.
class JobRenderer {
 public:
  JobRenderer(const RenderOptions& options, const CommonOptions& common, Chain& chain,
              RenderInputs& inputs, const StillInputs& further, const std::vector<Job>& jobs)
      : options(options),
        common(common),
        chain(chain),
        inputs(inputs),
        further(further),
        jobs(jobs) {}

  int Run() {
    const InputUse use = InputUseOf(chain.FirstModule().Identity());
    Progress progress("render", jobs.size(), Progress::Shown::kWhenSlow, "pictures");
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      if (InterruptRequested()) return Interrupted(i);
      const std::string what = jobs[i].inputs.empty() ? kTestPictureName : jobs[i].inputs[0];
      progress.Step(!jobs[i].inputs.empty()  ? "reading " + what
                    : use == InputUse::kNone ? std::string("starting")
                                             : "making the " + std::string(kTestPictureName));
      PixelSize size;
      if (const int status = inputs.LoadJob(jobs[i], use, &size)) return status;
      progress.Step("drawing " + what);
      if (const int status = Prepare(i, size)) return status;
      if (const int status = Draw(i)) return status;
      if (InterruptRequested()) return Interrupted(i);
      progress.Step("writing " + jobs[i].output);
      if (const int status = Write(i, progress)) return status;
      progress.Update(i + 1);
    }
    progress.Clear();
    return kExitSuccess;
  }

 private:
  // The chain and the target over `size`: started for the first job, resized after.
  int Prepare(std::size_t job, const PixelSize& size) {
    if (job > 0 && size.width == picture.width && size.height == picture.height) {
      return kExitSuccess;
    }
    std::string error;
    picture.width = size.width;
    picture.height = size.height;
    picture.rgba.resize(static_cast<std::size_t>(size.width) * size.height * 4);
    if (!target.Create(size.width, size.height, TargetFormat(options.floatTarget), &error)) {
      return Fail(kExitFailure, error);
    }
    if (job > 0) {
      return chain.Resize(size.width, size.height, &error) ? kExitSuccess
                                                           : Fail(kExitFailure, error);
    }
    if (const int status = StartChain(chain, size.width, size.height,
                                      TargetFormat(options.floatTarget), jobs.size())) {
      return status;
    }
    if (options.printValues) {
      for (std::size_t i = 0; i < chain.Size(); ++i) {
        if (chain.Size() > 1) std::printf("# %s\n", chain.LinkName(i).c_str());
        PrintValues(chain.Link(i).session);
      }
    }
    return kExitSuccess;
  }

  int Draw(std::size_t job) {
    const double seconds = options.startSeconds + static_cast<double>(job) / kStillFramesPerSecond;
    const client::FrameClock clock = ClockAt(job, seconds, options.beatsPerMinute);
    std::size_t failed = 0;
    std::string error;
    const client::DrawStatus drawn =
        chain.Draw(inputs.First(), further.Further(), target.Name(), clock, &failed, &error);
    if (drawn == client::DrawStatus::kSettingRefused) return Fail(kExitFailure, error);
    if (drawn == client::DrawStatus::kFrameRefused) {
      const std::vector<std::string>& pictures = jobs[job].inputs;
      // A source is handed no picture: what it failed to draw is its own frame.
      const bool source = chain.Link(failed).session.Module().Identity().maximumInputs == 0;
      const std::string what = source             ? "its frame"
                               : pictures.empty() ? "'" + std::string(kTestPictureName) + "'"
                                                  : "'" + pictures[0] + "'";
      Fail(kExitFailure,
           chain.LinkName(failed) + " could not draw " + what + " (DrawFrame failed)");
      PrintModuleLog();
      return kExitFailure;
    }
    const std::string glErrors = chain.GLErrors();
    if (!glErrors.empty() && common.verbose) {
      std::fprintf(stderr, "plughost: GL errors after DrawFrame: %s\n", glErrors.c_str());
    }
    return kExitSuccess;
  }

  int Write(std::size_t job, Progress& progress) {
    target.ReadBack(picture.rgba.data(), true);
    std::string error;
    if (!WritePicture(jobs[job].output, picture, &error)) {
      return InterruptRequested() ? Interrupted(job) : Fail(kExitFailure, error);
    }
    progress.Clear();
    if (jobs.size() > 1) {
      std::printf("[%zu/%zu] %s -> %s\n", job + 1, jobs.size(), jobs[job].inputs[0].c_str(),
                  jobs[job].output.c_str());
    } else {
      std::printf("wrote %s (%ux%u)\n", jobs[job].output.c_str(), picture.width, picture.height);
    }
    std::fflush(stdout);
    return kExitSuccess;
  }

  int Interrupted(std::size_t done) const {
    return Fail(InterruptedExitStatus(),
                jobs.size() == 1 ? "interrupted; '" + jobs[0].output + "' was not written"
                                 : "interrupted after " + std::to_string(done) + " of " +
                                       std::to_string(jobs.size()) + " pictures");
  }

  const RenderOptions& options;
  const CommonOptions& common;
  Chain& chain;
  RenderInputs& inputs;
  const StillInputs& further;
  const std::vector<Job>& jobs;
  HostFramebuffer target;
  Picture picture;  // the output, read back
};

int RunRender(const RenderOptions& options, const CommonOptions& common) {
  if (common.argumentWords == 0) return Fail(kExitUsage, "render needs a MODULE");
  if (!options.outputGiven->count()) return Fail(kExitUsage, "render needs -o OUTPUT");
  std::string error;
  glcontext::GLSession gl;  // declared first: the chain's instances end while it is current
  Chain chain;
  if (const int status = LoadChain(chain, options.chain, options.module, common.verbose)) {
    return status;
  }
  std::vector<Job> jobs;
  if (const int status = PlanJobs(options, chain, &jobs)) return status;
  if (const int status = CheckFiles(jobs, chain)) return status;

  // The renderer's limits come before any picture is read or made: a picture's declared size
  // is checked before it is decoded.
  if (const int status = StartGL(gl, common.verbose)) return status;
  if (options.sizeGiven->count()) {
    const std::string tooLarge =
        CheckFramebufferSize("--size", options.size.width, options.size.height);
    if (!tooLarge.empty()) return Fail(kExitUsage, tooLarge);
  }
  const PictureLimits limits = RendererPictureLimits();
  StillInputs further;
  if (!further.Load(chain, limits, &error)) return Fail(kExitFailure, error);
  if (jobs.size() > 1 && !EnsureFolder(options.output, &error)) return Fail(kExitFailure, error);
  RenderInputs inputs(options, limits);
  return JobRenderer(options, common, chain, inputs, further, jobs).Run();
}

}  // namespace

CommandRun DeclareRender(CLI::App& command) {
  auto options = std::make_shared<RenderOptions>();
  command.description(
      "Runs pictures (PNG or JPEG files, or a video clip's first frame) through one instance\n"
      "of the plugin, or a chain of them (--then), and writes picture files (for a whole clip,\n"
      "see video). An effect draws each INPUT (without one, the built-in test picture at\n"
      "--size); a mixer draws its INPUTs together, in order, into one picture of the first\n"
      "one's size (or --size); a source takes no INPUT and draws at --size. With one output OUTPUT "
      "is the file (or a folder to write NAME.png into); its\n"
      "extension picks the format: .png (also for no extension), .jpg/.jpeg, .bmp or .tga.\n"
      "With several pictures through an effect OUTPUT is a folder, created if needed, that\n"
      "receives NAME.png for each input.");
  command.add_option("MODULE", options->module, "the plugin module (.so or .dll)")->required();
  command.add_option(
      "INPUT", options->inputs,
      "PNG or JPEG pictures, or video clips (their first frame),\ndrawn in this order");
  options->outputGiven = command
                             .add_option("-o,--output", options->output,
                                         "the picture file, or the folder for several inputs")
                             ->type_name("OUTPUT")
                             ->required();
  options->chain =
      DeclareChainOptions(command,
                          "set a parameter of the module named last before it, by name\n"
                          "(any case) or id. Options take an element name, booleans\n"
                          "on/off, true/false, yes/no, 1/0; A..B ramps a value from the\n"
                          "first picture to the last",
                          "a further picture (or clip's first frame) for the mixer after\n--then "
                          "(after the previous output)");
  const std::string defaultSize = DefaultSizeText();
  options->sizeGiven = DeclareSizeOption(
      command, "--size", &options->size, defaultSize,
      "size of the built-in test picture, of a source's picture or\nof a mixer's output (default " +
          defaultSize + ")");
  DeclareTimeOption(command, &options->startSeconds,
                    "the host time of the first picture in seconds (default 0);\n"
                    "each later one is sent 1/" +
                        std::to_string(static_cast<int>(kStillFramesPerSecond)) + " s more");
  DeclareTempoOption(command, &options->beatsPerMinute,
                     "send the tempo, with the bar phase of each picture's time:\n"
                     "fract(time x BPM / 240)");
  command.add_flag("--float", options->floatTarget,
                   "let the plugin draw into an RGBA16F framebuffer (default RGBA8)");
  command.add_flag("--print-values", options->printValues,
                   "print every parameter as the instance reads it back");
  return [options](const CommonOptions& common) { return RunRender(*options, common); };
}

}  // namespace plughost
