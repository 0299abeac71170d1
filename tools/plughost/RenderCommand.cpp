// plughost render MODULE [INPUT...] -o OUTPUT: pictures through one instance into picture files.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "tools/plughost/CommandLine.h"
#include "tools/plughost/Commands.h"
#include "tools/plughost/HostFramebuffer.h"
#include "tools/plughost/InputTexture.h"
#include "tools/plughost/Picture.h"
#include "tools/plughost/Renderer.h"
#include "tools/plughost/platform/OutputFile.h"
#include "tools/plughost/platform/Terminal.h"

namespace plughost {

namespace {

// Size of the built-in test picture when --size is not given.
constexpr std::uint32_t kDefaultWidth = 1280;
constexpr std::uint32_t kDefaultHeight = 720;
// Pictures are sent host times as frames of a clip at this rate.
constexpr double kStillFramesPerSecond = 30.0;
// Used both for the built-in picture's output name and for naming it in messages.
constexpr const char* kTestPictureName = "test-picture";

struct Job {
  std::string input;  // empty: the built-in picture
  std::string output;
};

// The error_code overload returns false for a missing path instead of throwing.
bool IsFolder(const std::string& path) {
  std::error_code code;
  return std::filesystem::is_directory(path, code);
}

// For example, "shots/cat.jpg" gives "cat.png" and an empty input gives "test-picture.png".
std::string OutputNameFor(const std::string& input) {
  const std::string stem =
      input.empty() ? kTestPictureName : std::filesystem::path(input).stem().string();
  return stem + ".png";
}

std::string Join(const std::string& folder, const std::string& name) {
  return (std::filesystem::path(folder) / name).string();
}

struct RenderOptions {
  std::string module;
  std::vector<std::string> inputs;
  std::string output;
  std::vector<std::string> assignments;
  PixelSize size{kDefaultWidth, kDefaultHeight};
  bool floatTarget = false;
  bool printValues = false;
  // Set by DeclareRender. count() on these options tells whether the user gave them, since the
  // values alone hold defaults.
  const CLI::Option* outputGiven = nullptr;
  const CLI::Option* sizeGiven = nullptr;
};

// Everything that can be checked without the module is checked first: arguments, output names,
// output formats and targets, and that each input is readable. The module, settings, GL context
// and limits follow, then one instance draws the jobs in order.
int RunRender(const RenderOptions& options, const CommonOptions& common) {
  if (common.argumentWords == 0) return Fail(kExitUsage, "render needs a MODULE");
  if (!options.outputGiven->count()) return Fail(kExitUsage, "render needs -o OUTPUT");
  const std::string& modulePath = options.module;
  const std::vector<std::string>& inputs = options.inputs;
  const std::string& output = options.output;
  const bool sizeGiven = options.sizeGiven->count() > 0;
  const std::uint32_t width = options.size.width, height = options.size.height;
  // Inputs carry their own size, so --size only applies to the built-in picture.
  if (sizeGiven && !inputs.empty()) {
    return Fail(kExitUsage, "--size is for the built-in test picture only");
  }
  std::string error;

  // Where each picture goes; several inputs need a folder and distinct names.
  std::vector<Job> jobs;
  // One input may be written to a file or into a folder: input "cat.jpg" with -o out, where out is
  // a folder, writes "out/cat.png".
  if (inputs.size() <= 1) {
    const std::string input = inputs.empty() ? "" : inputs[0];
    jobs.push_back({input, IsFolder(output) ? Join(output, OutputNameFor(input)) : output});
  } else {
    std::set<std::string> names;
    for (const std::string& input : inputs) {
      const std::string name = OutputNameFor(input);
      // Inputs "a.jpg" and "a.png" both map to "a.png", and that is refused before anything is
      // drawn.
      if (!names.insert(name).second) {
        return Fail(kExitUsage, "two inputs would both be written to '" + Join(output, name) +
                                    "'; render them separately");
      }
      jobs.push_back({input, Join(output, name)});
    }
  }
  // Every output is checked before any drawing, so a bad last output fails before the first
  // picture is rendered.
  for (const Job& job : jobs) {
    PictureFormat format;
    if (!PictureFormatFor(job.output, &format, &error)) return Fail(kExitUsage, error);
    OutputTarget where;
    if (!InspectTarget(job.output, &where, &error)) return Fail(kExitFailure, error);
  }
  // Each input is opened and closed only to confirm it is readable.
  for (const Job& job : jobs) {
    std::FILE* file = job.input.empty() ? nullptr : std::fopen(job.input.c_str(), "rb");
    if (!job.input.empty() && !file) {
      return Fail(kExitFailure, "cannot read input '" + job.input + "': " + std::strerror(errno));
    }
    if (file) std::fclose(file);
  }

  client::PluginModule module;
  if (const int status = LoadModule(module, modulePath, common.verbose)) return status;
  std::vector<client::ParameterSetting> settings;
  if (const int status = ResolveAssignments(module, options.assignments, &settings)) {
    return status;
  }

  // The renderer's limits come before any picture is read or made.
  glcontext::GLSession gl;
  if (const int status = StartGL(gl, common.verbose)) return status;
  if (sizeGiven) {
    const std::string tooLarge = CheckFramebufferSize("--size", width, height);
    if (!tooLarge.empty()) return Fail(kExitUsage, tooLarge);
  }
  // Reads a job's picture, or makes the built-in one, within what the renderer takes: a
  // picture's declared size is checked before it is decoded.
  PictureLimits limits;
  // The cap is the smaller of the renderer's limit and plughost's own. sideIsRenderers records
  // whether the renderer's limit is the one in force.
  limits.maxSide = std::min(limits.maxSide, MaximumFramebufferSide());
  limits.sideIsRenderers = MaximumFramebufferSide() <= kLargestPictureSide;
  // The lambda writes into `error` by reference, so the Fail calls below report ReadPicture's
  // reason.
  auto loadPicture = [&](const Job& job, Picture* picture) {
    if (job.input.empty()) {
      *picture = MakeTestPicture(width, height);
      return true;
    }
    return ReadPicture(job.input, limits, picture, &error);
  };

  // The first picture decides the instance's viewport.
  Picture picture;
  // Loaded before the instance is created, because the instance's viewport is this picture's size.
  if (!loadPicture(jobs[0], &picture)) return Fail(kExitFailure, error);
  // The output folder is created only once the first input has loaded.
  if (inputs.size() > 1 && !EnsureFolder(output, &error)) return Fail(kExitFailure, error);
  const bool floatTarget = options.floatTarget;
  InputTexture texture;
  HostFramebuffer target;
  {
    // The block ends the instance's life before texture and target, which are declared outside it,
    // are destroyed.
    client::InstanceSession instance;
    if (const int status = StartInstance(module, picture.width, picture.height, settings,
                                         jobs.size(), &instance)) {
      return status;
    }
    if (options.printValues) PrintValues(instance);

    auto interrupted = [&](std::size_t done) {
      return Fail(InterruptedExitStatus(),
                  jobs.size() == 1 ? "interrupted; '" + jobs[0].output + "' was not written"
                                   : "interrupted after " + std::to_string(done) + " of " +
                                         std::to_string(jobs.size()) + " pictures");
    };
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      const Job& job = jobs[i];
      if (InterruptRequested()) return interrupted(i);
      if (i > 0 && !loadPicture(job, &picture)) return Fail(kExitFailure, error);
      // Info() is 0x0 before the first Create, so the first job always creates the texture and
      // target. Later jobs recreate them only when the size changes, and the instance is resized
      // only after the first job, since it was created at that size.
      if (picture.width != texture.Info().width || picture.height != texture.Info().height) {
        texture.Create(picture.width, picture.height);
        if (!target.Create(picture.width, picture.height, TargetFormat(floatTarget), &error)) {
          return Fail(kExitFailure, error);
        }
        if (i > 0 && !instance.Resize({0, 0, picture.width, picture.height}, &error)) {
          return Fail(kExitFailure, error);
        }
      }
      // Decoded pictures store the top row first.
      texture.Upload(picture.rgba.data(), true);
      const TextureInfo* textures[] = {&texture.Info()};
      const FrameInput frame{1, 0, textures, target.Name()};
      client::FrameClock clock;
      clock.frame = i;
      // Each picture is one frame of a 30 fps clip: the third picture (i = 2) gets 2/30 ≈ 0.067 s.
      clock.hostSeconds = static_cast<double>(i) / kStillFramesPerSecond;
      const client::DrawStatus drawn = instance.DrawFrame(frame, clock, &error);
      if (drawn == client::DrawStatus::kSettingRefused) return Fail(kExitFailure, error);
      if (drawn == client::DrawStatus::kFrameRefused) {
        Fail(kExitFailure, module.DisplayName() + " could not draw '" +
                               (job.input.empty() ? kTestPictureName : job.input) +
                               "' (DrawFrame failed)");
        PrintModuleLog();
        return kExitFailure;
      }
      // GL errors after a draw are shown only with --verbose and never fail the run.
      if (!instance.GLErrors().empty() && common.verbose) {
        std::fprintf(stderr, "plughost: GL errors after DrawFrame: %s\n",
                     instance.GLErrors().c_str());
      }
      // Read back into the picture's own buffer, which already has the right size because the
      // target was made at this picture's size. A float target still comes back as RGBA8.
      target.ReadBack(picture.rgba.data(), true);
      // Checked again before writing, and after a failed write, so an interruption is reported as
      // one and not as a write error.
      if (InterruptRequested()) return interrupted(i);
      if (!WritePicture(job.output, picture, &error)) {
        return InterruptRequested() ? interrupted(i) : Fail(kExitFailure, error);
      }
      // Several jobs print a progress line, and a single job prints its size.
      if (jobs.size() > 1) {
        std::printf("[%zu/%zu] %s -> %s\n", i + 1, jobs.size(), job.input.c_str(),
                    job.output.c_str());
      } else {
        std::printf("wrote %s (%ux%u)\n", job.output.c_str(), picture.width, picture.height);
      }
      std::fflush(stdout);
    }
  }
  return kExitSuccess;
}

}  // namespace

CommandRun DeclareRender(CLI::App& command) {
  // The options live in a shared_ptr held by the returned run function, so CLI11's parsed values
  // are still there when the command runs.
  auto options = std::make_shared<RenderOptions>();
  command.description(
      "Runs pictures (PNG or JPEG files) through one instance of the plugin and writes\n"
      "picture files. Without INPUT it renders the built-in test picture. With one picture\n"
      "OUTPUT is the file (or a folder to write NAME.png into); its extension picks the format:\n"
      ".png (also for no extension), .jpg/.jpeg, .bmp or .tga. With several pictures OUTPUT is\n"
      "a folder, created if needed, that receives NAME.png for each input.");
  command.add_option("MODULE", options->module, "the plugin module (.so or .dll)")->required();
  command.add_option("INPUT", options->inputs, "PNG or JPEG pictures, drawn in this order");
  options->outputGiven = command
                             .add_option("-o,--output", options->output,
                                         "the picture file, or the folder for several inputs")
                             ->type_name("OUTPUT")
                             ->required();
  DeclareSetOption(command, &options->assignments,
                   "set a parameter, by name (any case) or id. Options take an\n"
                   "element name, booleans on/off, true/false, yes/no, 1/0;\n"
                   "A..B ramps a value from the first picture to the last");
  // "1280x720", used both as the option's default and in its help text.
  const std::string defaultSize =
      std::to_string(kDefaultWidth) + "x" + std::to_string(kDefaultHeight);
  options->sizeGiven =
      DeclareSizeOption(command, "--size", &options->size, defaultSize,
                        "size of the built-in test picture (default " + defaultSize + ")");
  command.add_flag("--float", options->floatTarget,
                   "let the plugin draw into an RGBA16F framebuffer (default RGBA8)");
  command.add_flag("--print-values", options->printValues,
                   "print every parameter as the instance reads it back");
  return [options](const CommonOptions& common) { return RunRender(*options, common); };
}

}  // namespace plughost
