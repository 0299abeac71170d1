// plughost video MODULE INPUT OUTPUT: every frame of a clip through one instance.
//
// Four stages run at once, joined by pools of reused frame buffers (FramePool): a reader thread
// pulls decoded frames from one ffmpeg, this (GL) thread uploads, draws and reads back each
// frame (on a GPU, finishing one frame's read-back while the next is drawn), and a writer
// thread feeds the encoding ffmpeg (FrameWriter). No stage can run more than a few frames
// ahead of another.
//
// --render-only times the GL thread's part alone on the same clip: the frames are decoded into
// memory in batches first, then uploaded, drawn and read back exactly as above, with the clock
// running only while the GL thread works; nothing is encoded or written.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "tools/plughost/CommandLine.h"
#include "tools/plughost/Commands.h"
#include "tools/plughost/Ffmpeg.h"
#include "tools/plughost/FramePool.h"
#include "tools/plughost/FrameWriter.h"
#include "tools/plughost/HostFramebuffer.h"
#include "tools/plughost/InputTexture.h"
#include "tools/plughost/Progress.h"
#include "tools/plughost/Renderer.h"
#include "tools/plughost/platform/OutputFile.h"
#include "tools/plughost/platform/Terminal.h"

namespace plughost {

namespace {

// Frames in flight between the stages: enough to smooth out uneven stage times.
constexpr std::size_t kQueuedFrames = 3;
// Decoded frames: besides the queued ones, one the reader fills and one the GL thread uploads.
constexpr std::size_t kInputBuffers = kQueuedFrames + 2;
// --render-only decodes at most this much into memory before it draws it: a 1280x720 clip of
// ten seconds at 30 fps fits in one batch.
constexpr std::size_t kRenderOnlyBatchBytes = std::size_t{1} << 30;

using Clock = std::chrono::steady_clock;

// "1 frame", "2 frames".
std::string FrameCount(std::size_t frames) {
  return std::to_string(frames) + (frames == 1 ? " frame" : " frames");
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The GL thread's work on one frame, the same for a real run and --render-only: upload the
// decoded pixels, send the frame's ramped settings and time, DrawFrame; the caller then reads
// the picture back from Target().
class FrameRenderer {
 public:
  FrameRenderer(client::InstanceSession& instance, InputTexture& texture, HostFramebuffer& target,
                const VideoInfo& info)
      : instance(instance), texture(texture), target(target), info(info) {}

  // `pixels`: one decoded frame, bottom row first. The caller may reuse them on return.
  void Upload(const std::uint8_t* pixels) { texture.Upload(pixels, false); }

  // Draws the uploaded frame. False with a reason when the module refused a setting or the
  // frame.
  bool Draw(std::string* failure) {
    const TextureInfo* textures[] = {&texture.Info()};
    const FrameInput input{1, 0, textures, target.Name()};
    client::FrameClock clock;
    clock.frame = frames;
    clock.hostSeconds = info.FrameTime(frames);
    const client::DrawStatus drawn = instance.DrawFrame(input, clock, failure);
    if (drawn == client::DrawStatus::kSettingRefused) return false;
    if (drawn == client::DrawStatus::kFrameRefused) {
      *failure = instance.Module().DisplayName() + " could not draw frame " +
                 std::to_string(frames) + " (DrawFrame failed)";
      return false;
    }
    ++frames;
    return true;
  }

  HostFramebuffer& Target() { return target; }
  // The frames drawn so far; the time of the last one.
  std::size_t Frames() const { return frames; }
  double LastFrameTime() const { return info.FrameTime(frames - 1); }

 private:
  client::InstanceSession& instance;
  InputTexture& texture;
  HostFramebuffer& target;
  const VideoInfo& info;
  std::size_t frames = 0;
};

// A number as %g writes it.
std::string FormatNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// After a run that drew `frames`: when the decoder complained or delivered fewer frames than the
// input declares, says so and how many frames were decoded, and returns kExitDamagedInput;
// kExitSuccess otherwise.
int ReportDamage(const VideoDecoder& decoder, bool decoderSucceeded, const VideoInfo& info,
                 std::size_t frames, const std::string& inputPath) {
  const std::string complaint = decoder.Complaint();
  if (decoderSucceeded && complaint.empty() && frames >= info.frameCount) return kExitSuccess;
  std::fflush(stdout);  // the run's own line first
  std::string counted = std::to_string(frames);
  if (info.frameCount > 0) counted += " of " + std::to_string(info.frameCount);
  return Fail(kExitDamagedInput,
              "'" + inputPath + "' is damaged: decoded " + counted +
                  " frames; ffmpeg said: " + (complaint.empty() ? "nothing" : complaint));
}

// --render-only: batches of decoded frames in memory, each then drawn against the clock.
int RenderOnly(FrameRenderer& renderer, VideoDecoder& decoder, const VideoInfo& info,
               const std::string& inputPath, client::PluginModule& module) {
  const std::size_t frameBytes = static_cast<std::size_t>(info.width) * info.height * 4;
  std::size_t batchFrames = std::max<std::size_t>(1, kRenderOnlyBatchBytes / frameBytes);
  if (info.frameCount > 0 && info.frameCount < batchFrames) {
    batchFrames = static_cast<std::size_t>(info.frameCount);
  }
  std::vector<std::unique_ptr<std::uint8_t[]>> batch;
  std::vector<std::uint8_t> readBack(frameBytes);
  HostFramebuffer& target = renderer.Target();
  std::string failure;
  double glSeconds = 0.0;
  bool decoding = true;
  while (decoding && failure.empty()) {
    std::size_t count = 0;
    for (; count < batchFrames; ++count) {
      if (count == batch.size()) batch.emplace_back(new std::uint8_t[frameBytes]);
      if (!decoder.ReadFrame(batch[count].get())) {
        decoding = false;
        break;
      }
    }
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < count && failure.empty(); ++i) {
      if (InterruptRequested()) {
        failure = "interrupted";
        break;
      }
      renderer.Upload(batch[i].get());
      if (!renderer.Draw(&failure)) break;
      target.StartReadBack();
      if (target.ReadBacksFull()) target.FinishReadBack(readBack.data());
    }
    // The batch's last read-backs are finished on the clock too, so no GL work is left
    // running while the next batch decodes.
    while (target.ReadBacksQueued() > 0) target.FinishReadBack(readBack.data());
    glSeconds += SecondsSince(start);
  }
  if (failure.empty() && InterruptRequested()) failure = "interrupted";
  if (!failure.empty()) decoder.Abort();
  std::string decodeError;
  const bool decoded = decoder.Finish(&decodeError);
  if (failure == "interrupted") return Fail(InterruptedExitStatus(), "interrupted");
  if (!failure.empty()) {
    Fail(kExitFailure, failure);
    PrintModuleLog();
    return kExitFailure;
  }
  const std::size_t frames = renderer.Frames();
  if (frames == 0) {
    return Fail(kExitFailure,
                decoded ? "no frames could be decoded from '" + inputPath + "'" : decodeError);
  }
  std::printf(
      "render only %s: %s, %ux%u, %.1f fps (upload, DrawFrame, read-back; "
      "%.2f ms per frame)\n",
      module.DisplayName().c_str(), FrameCount(frames).c_str(), info.width, info.height,
      glSeconds > 0.0 ? static_cast<double>(frames) / glSeconds : 0.0,
      1000.0 * glSeconds / static_cast<double>(frames));
  return ReportDamage(decoder, decoded, info, frames, inputPath);
}

// The stages of an end-to-end run around the GL thread: a reader thread that fills decoded
// frames from a pool of reused buffers, and the frame writer that reads the drawn pictures back
// and feeds the encoder.
class PipelineRun {
 public:
  PipelineRun(FrameRenderer& renderer, VideoDecoder& decoder, VideoEncoder& encoder,
              const VideoInfo& info)
      : renderer(renderer),
        decoder(decoder),
        decoded(FrameBytes(info), kInputBuffers, kQueuedFrames),
        writer(encoder, FrameBytes(info), kQueuedFrames) {}

  void StartReader() {
    reader = std::thread([this] {
      Frame frame;
      while (decoded.Acquire(&frame)) {
        if (!decoder.ReadFrame(frame.rgba.data()) || !decoded.Hand(std::move(frame))) break;
      }
      decoded.EndFilled();
    });
  }

  // The GL thread's part: uploads, draws and passes on every decoded frame, then the last
  // read-backs. Answers what stopped it early: "" when nothing did, "interrupted", or the
  // module's failure.
  std::string DrawAll(Progress& progress) {
    std::string failure;
    Frame frame;
    for (;;) {
      const Clock::time_point waitStart = Clock::now();
      if (!decoded.Take(&frame)) break;
      waitedForDecoder += SecondsSince(waitStart);
      if (InterruptRequested()) return "interrupted";
      renderer.Upload(frame.rgba.data());
      decoded.Release(std::move(frame));
      if (!renderer.Draw(&failure)) return failure;
      if (!writer.Capture(renderer.Target(), renderer.LastFrameTime())) break;
      progress.Update(renderer.Frames());
    }
    // Ctrl-C reaches ffmpeg too, so the decoder may have ended first.
    if (InterruptRequested()) return "interrupted";
    writer.Flush();
    return "";
  }

  // Ends the reader and the writer (which writes what is queued); an early stop kills the
  // decoder first, which may be blocked writing to us.
  void StopWorkers(bool early) {
    if (early) decoder.Abort();
    decoded.Close();
    reader.join();
    writer.Close();
  }

  bool WriteFailed() const { return writer.WriteFailed(); }
  // Where the GL thread's time went, for --verbose: waiting on either neighbour.
  double WaitedForDecoder() const { return waitedForDecoder; }
  double WaitedForEncoder() const { return writer.WaitedSeconds(); }

 private:
  static std::size_t FrameBytes(const VideoInfo& info) {
    return static_cast<std::size_t>(info.width) * info.height * 4;
  }

  FrameRenderer& renderer;
  VideoDecoder& decoder;
  FramePool decoded;
  FrameWriter writer;
  std::thread reader;
  double waitedForDecoder = 0.0;
};

// A real run: decode, draw and encode every frame, then put OUTPUT in place. The clock runs
// from starting the decoder to the encoder's last byte on disk.
int EndToEnd(FrameRenderer& renderer, const VideoInfo& info, const std::string& inputPath,
             const std::string& outputPath, const std::vector<std::string>& encodeWords,
             bool verbose) {
  const Clock::time_point runStart = Clock::now();
  std::string error;
  OutputFile output;
  if (!output.Begin(outputPath, &error)) return Fail(kExitFailure, error);
  VideoDecoder decoder;
  VideoEncoder encoder;
  if (!decoder.Start(inputPath, info, &error)) return Fail(kExitFailure, error);
  if (!encoder.Start(output.TemporaryPath(), outputPath, inputPath, info, encodeWords, &error)) {
    decoder.Abort();
    decoder.Finish(&error);
    return Fail(kExitFailure, error);
  }

  PipelineRun run(renderer, decoder, encoder, info);
  run.StartReader();
  Progress progress("video", static_cast<std::size_t>(info.frameCount));
  const std::string failure = run.DrawAll(progress);
  const std::size_t frames = renderer.Frames();
  progress.Update(frames);
  const double glSeconds = progress.Finish();
  run.StopWorkers(!failure.empty() || run.WriteFailed());

  std::string decodeError, encodeError;
  const bool decoded = decoder.Finish(&decodeError);
  if (!failure.empty()) encoder.Abort();
  const bool encoded = encoder.Finish(&encodeError);
  const double seconds = SecondsSince(runStart);
  if (verbose && frames > 0) {
    const double perFrame = 1000.0 / static_cast<double>(frames);
    const double waited = run.WaitedForDecoder() + run.WaitedForEncoder();
    std::fprintf(stderr,
                 "plughost: per frame %.1f ms end to end; the GL thread took %.1f ms, of which "
                 "it waited %.1f ms for decoded frames and %.1f ms for the encoder, and worked "
                 "%.1f ms\n",
                 seconds * perFrame, glSeconds * perFrame, run.WaitedForDecoder() * perFrame,
                 run.WaitedForEncoder() * perFrame, (glSeconds - waited) * perFrame);
  }

  if (failure == "interrupted") {
    return Fail(InterruptedExitStatus(), "interrupted; '" + outputPath + "' was not written");
  }
  if (!failure.empty()) {
    Fail(kExitFailure, failure);
    PrintModuleLog();
    return kExitFailure;
  }
  if (frames == 0) {
    return Fail(kExitFailure,
                decoded ? "no frames could be decoded from '" + inputPath + "'" : decodeError);
  }
  if (!encoded || run.WriteFailed()) {
    return Fail(kExitFailure,
                encoded ? "ffmpeg stopped taking frames for '" + outputPath + "'" : encodeError);
  }
  if (!output.Commit(&error)) return Fail(kExitFailure, error);
  const std::string rate = info.constantRate ? FormatNumber(info.framesPerSecond) + " fps"
                                             : std::string("variable frame rate");
  std::printf("wrote %s: %s, %ux%u, %s (%.1f fps end to end)\n", outputPath.c_str(),
              FrameCount(frames).c_str(), info.width, info.height, rate.c_str(),
              seconds > 0.0 ? static_cast<double>(frames) / seconds : 0.0);
  return ReportDamage(decoder, decoded, info, frames, inputPath);
}

struct VideoOptions {
  std::string module;
  std::string input;
  std::string output;
  std::vector<std::string> assignments;
  bool floatTarget = false;
  std::vector<std::string> encodeWords;  // --encode, split into words
  bool renderOnly = false;
};

int RunVideo(const VideoOptions& options, const CommonOptions& common) {
  const bool renderOnly = options.renderOnly;
  const std::size_t positionals = common.argumentWords;
  if (positionals != 3 && !(renderOnly && positionals == 2)) {
    return Fail(kExitUsage, renderOnly ? "video --render-only takes MODULE INPUT [OUTPUT]"
                                       : "video takes MODULE INPUT OUTPUT");
  }
  const std::string& modulePath = options.module;
  const std::string& inputPath = options.input;
  const std::string& outputPath = options.output;
  if (!renderOnly && outputPath.find('%') != std::string::npos) {
    return Fail(kExitUsage, "OUTPUT '" + outputPath + "' names an image sequence; " +
                                "write a video file (.mp4, .mkv, .webm, ...)");
  }
  const bool verbose = common.verbose;
  std::string error;
  const std::vector<std::string>& encodeWords = options.encodeWords;

  client::PluginModule module;
  if (const int status = LoadModule(module, modulePath, verbose)) return status;
  std::vector<client::ParameterSetting> settings;
  if (const int status = ResolveAssignments(module, options.assignments, &settings)) {
    return status;
  }
  VideoInfo info;
  if (!ProbeVideo(inputPath, &info, &error)) return Fail(kExitFailure, error);
  if (!renderOnly) {
    const EncoderCheck check = CheckEncoderAccepts(outputPath, info, encodeWords, &error);
    if (check != EncoderCheck::kAccepted) {
      return Fail(check == EncoderCheck::kRefused ? kExitUsage : kExitFailure, error);
    }
  }
  if (verbose) {
    std::fprintf(stderr, "plughost: %s: %ux%u (turned %d degrees), %g fps%s, %llu frames%s%s%s\n",
                 inputPath.c_str(), info.width, info.height, info.rotation, info.framesPerSecond,
                 info.constantRate ? "" : " on average (variable rate)",
                 static_cast<unsigned long long>(info.frameCount),
                 info.hasAudio ? ", with audio" : "", info.colorSpace.empty() ? "" : ", colours ",
                 info.colorSpace.c_str());
  }

  glcontext::GLSession gl;
  if (const int status = StartGL(gl, verbose)) return status;
  const std::string tooLarge =
      CheckFramebufferSize("video '" + inputPath + "'", info.width, info.height);
  if (!tooLarge.empty()) return Fail(kExitFailure, tooLarge);
  InputTexture texture;
  texture.Create(info.width, info.height);
  HostFramebuffer target;
  if (!target.Create(info.width, info.height, TargetFormat(options.floatTarget), &error)) {
    return Fail(kExitFailure, error);
  }
  client::InstanceSession instance;
  const std::size_t frameCount = static_cast<std::size_t>(info.frameCount);
  if (const int status =
          StartInstance(module, info.width, info.height, settings, frameCount, &instance)) {
    return status;
  }
  FrameRenderer renderer(instance, texture, target, info);

  if (renderOnly) {
    VideoDecoder decoder;
    if (!decoder.Start(inputPath, info, &error)) return Fail(kExitFailure, error);
    return RenderOnly(renderer, decoder, info, inputPath, module);
  }

  return EndToEnd(renderer, info, inputPath, outputPath, encodeWords, verbose);
}

}  // namespace

CommandRun DeclareVideo(CLI::App& command) {
  auto options = std::make_shared<VideoOptions>();
  command.description(
      "Decodes INPUT with ffmpeg, runs every frame through one instance of the plugin and\n"
      "encodes OUTPUT with ffmpeg (container and codec by its extension, e.g. .mp4, .mkv,\n"
      ".webm, .mov, .gif), keeping the audio of INPUT. Each frame is sent its time in seconds,\n"
      "and keeps it in OUTPUT; a rotation tag is applied and colour tags are kept. OUTPUT\n"
      "appears only when it is complete. Exit status 3: INPUT is damaged, and OUTPUT holds the\n"
      "frames that could be decoded. Needs ffmpeg and ffprobe on the PATH.");
  command.add_option("MODULE", options->module, "the plugin module (.so or .dll)")->required();
  command.add_option("INPUT", options->input, "the video clip to read")->required();
  command.add_option("OUTPUT", options->output,
                     "the video file to write; needed unless --render-only");
  DeclareSetOption(command, &options->assignments,
                   "set a parameter, by name (any case) or id.\n"
                   "A..B ramps a value linearly from the first frame to the last");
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
