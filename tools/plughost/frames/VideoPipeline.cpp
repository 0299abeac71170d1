#include "tools/plughost/frames/VideoPipeline.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <thread>

#include "tools/plughost/chain/HostClock.h"
#include "tools/plughost/ffmpeg/EncoderProcess.h"
#include "tools/plughost/frames/FramePool.h"
#include "tools/plughost/frames/FrameWriter.h"
#include "tools/plughost/platform/OutputFile.h"
#include "tools/plughost/platform/Signals.h"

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

std::size_t FrameBytes(const VideoInfo& info) {
  return static_cast<std::size_t>(info.width) * info.height * 4;
}

// `format` filled in as printf would, however long.
std::string Printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printed(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::va_list measuring;
  va_copy(measuring, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(&text[0], text.size() + 1, format, arguments);
  va_end(arguments);
  return text;
}

// A number as %g writes it.
std::string FormatNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// After a run that drew `frames`: when the decoder complained or delivered fewer frames than the
// input declares, false with a damaged-input failure that says so and how many frames were
// decoded.
bool CheckDamage(const DecoderProcess& decoder, bool decoderSucceeded, const VideoInfo& info,
                 std::size_t frames, const std::string& inputPath, Failure* failure) {
  const std::string complaint = decoder.Complaint();
  if (decoderSucceeded && complaint.empty() && frames >= info.frameCount) return true;
  std::string counted = std::to_string(frames);
  if (info.frameCount > 0) counted += " of " + std::to_string(info.frameCount);
  *failure = Failure{FailureKind::kDamagedInput,
                     "'" + inputPath + "' is damaged: decoded " + counted +
                         " frames; ffmpeg said: " + (complaint.empty() ? "nothing" : complaint),
                     false};
  return false;
}

// What stopped drawing: an interrupt ("interrupted", the message `interrupted`), or a failure
// that for a module's asks for the module's log.
bool DrawFailure(const FrameRenderer& renderer, const std::string& stop,
                 const std::string& interrupted, Failure* failure) {
  if (stop == "interrupted") {
    *failure = Failure{FailureKind::kInterrupted, interrupted, false};
  } else {
    *failure = Failure{FailureKind::kRun, stop, renderer.ModuleFailed()};
  }
  return false;
}

bool RunFailure(const std::string& message, Failure* failure) {
  *failure = Failure{FailureKind::kRun, message, false};
  return false;
}

// Draws `count` frames, uploading (*batch)[i] first for a clip, each read back; adds the time
// the GL thread worked to `glSeconds`. Answers what stopped it early: "" when nothing did,
// "interrupted", or the failure.
std::string DrawBatch(FrameRenderer& renderer,
                      const std::vector<std::unique_ptr<std::uint8_t[]>>* batch, std::size_t count,
                      std::vector<std::uint8_t>& readBack, double* glSeconds) {
  HostFramebuffer& target = renderer.Target();
  const double decodedBefore = renderer.DecodeSeconds();
  const Clock::time_point start = Clock::now();
  std::string failure;
  for (std::size_t i = 0; i < count; ++i) {
    if (InterruptRequested()) {
      failure = "interrupted";
      break;
    }
    if (batch) renderer.Upload((*batch)[i].get());
    if (!renderer.Draw(&failure)) break;
    target.StartReadBack();
    if (target.ReadBacksFull()) target.FinishReadBack(readBack.data());
  }
  // The batch's last read-backs are finished on the clock too, so no GL work is left running
  // while the next batch decodes.
  while (target.ReadBacksQueued() > 0) target.FinishReadBack(readBack.data());
  *glSeconds += SecondsSince(start) - (renderer.DecodeSeconds() - decodedBefore);
  return failure;
}

// The clip's frames, decoded in batches into memory, each batch then drawn.
std::string DrawClipBatches(FrameRenderer& renderer, DecoderProcess& decoder, const VideoInfo& clip,
                            std::vector<std::uint8_t>& readBack, double* glSeconds) {
  const std::size_t frameBytes = FrameBytes(clip);
  std::size_t batchFrames = std::max<std::size_t>(1, kRenderOnlyBatchBytes / frameBytes);
  if (clip.frameCount > 0 && clip.frameCount < batchFrames) {
    batchFrames = static_cast<std::size_t>(clip.frameCount);
  }
  std::vector<std::unique_ptr<std::uint8_t[]>> batch;
  for (bool decoding = true; decoding;) {
    std::size_t count = 0;
    for (; count < batchFrames; ++count) {
      if (count == batch.size()) batch.emplace_back(new std::uint8_t[frameBytes]);
      if (!decoder.ReadFrame(batch[count].get())) {
        decoding = false;
        break;
      }
    }
    const std::string failure = DrawBatch(renderer, &batch, count, readBack, glSeconds);
    if (!failure.empty()) return failure;
  }
  return "";
}

// The stages of an end-to-end run around the GL thread: a reader thread that fills decoded
// frames from a pool of reused buffers (for a clip), and the frame writer that reads the drawn
// pictures back and feeds the encoder.
class PipelineRun {
 public:
  PipelineRun(FrameRenderer& renderer, DecoderProcess* decoder, EncoderProcess& encoder,
              const VideoJob& job)
      : renderer(renderer),
        decoder(decoder),
        sourceFrames(static_cast<std::size_t>(job.output.frameCount)),
        decoded(decoder ? FrameBytes(job.clip) : 0, decoder ? kInputBuffers : 0, kQueuedFrames),
        writer(encoder, FrameBytes(job.output), kQueuedFrames) {}

  void StartReader() {
    if (!decoder) return;
    reader = std::thread([this] {
      Frame frame;
      while (decoded.Acquire(&frame)) {
        if (!decoder->ReadFrame(frame.rgba.data()) || !decoded.Hand(std::move(frame))) break;
      }
      decoded.EndFilled();
    });
  }

  // The GL thread's part: draws and passes on every frame, then the last read-backs. Answers
  // what stopped it early: "" when nothing did, "interrupted", or the failure.
  std::string DrawAll(RunProgress& progress) {
    std::string failure;
    while (NextInput()) {
      if (InterruptRequested()) return "interrupted";
      // Ctrl-C reaches the further clips' ffmpeg too, which may have failed first.
      if (!renderer.Draw(&failure)) return InterruptRequested() ? "interrupted" : failure;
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
    if (early && decoder) decoder->Abort();
    decoded.Close();
    if (reader.joinable()) reader.join();
    writer.Close();
  }

  bool WriteFailed() const { return writer.WriteFailed(); }
  // Where the GL thread's time went, for --verbose: waiting on either neighbour.
  double WaitedForDecoder() const { return waitedForDecoder; }
  double WaitedForEncoder() const { return writer.WaitedSeconds(); }

 private:
  // Uploads the clip's next decoded frame; false once there is none. A source has a frame to
  // make until it has made them all.
  bool NextInput() {
    if (!decoder) return renderer.Frames() < sourceFrames;
    Frame frame;
    const Clock::time_point waitStart = Clock::now();
    if (!decoded.Take(&frame)) return false;
    waitedForDecoder += SecondsSince(waitStart);
    renderer.Upload(frame.rgba.data());
    decoded.Release(std::move(frame));
    return true;
  }

  FrameRenderer& renderer;
  DecoderProcess* decoder;
  std::size_t sourceFrames;
  FramePool decoded;
  FrameWriter writer;
  std::thread reader;
  double waitedForDecoder = 0.0;
};

std::string WhereTimeWent(const PipelineRun& run, std::size_t frames, double seconds,
                          double glSeconds) {
  const double perFrame = 1000.0 / static_cast<double>(frames);
  const double waited = run.WaitedForDecoder() + run.WaitedForEncoder();
  return Printed(
      "plughost: per frame %.1f ms end to end; the GL thread took %.1f ms, of which "
      "it waited %.1f ms for decoded frames and %.1f ms for the encoder, and worked "
      "%.1f ms\n",
      seconds * perFrame, glSeconds * perFrame, run.WaitedForDecoder() * perFrame,
      run.WaitedForEncoder() * perFrame, (glSeconds - waited) * perFrame);
}

// How an end-to-end run ended, for its report.
struct RunEnd {
  std::string failure;  // what stopped drawing, "" when nothing did
  std::size_t frames = 0;
  bool decoded = true;  // the decoder ended well (or there was none)
  std::string decodeError;
  bool encoded = true;
  std::string encodeError;
  bool writeFailed = false;
  double seconds = 0.0;
};

// How the run ended; puts OUTPUT in place when it is whole, and then says what it wrote.
bool EndRun(const FrameRenderer& renderer, const VideoJob& job, const DecoderProcess& decoder,
            const RunEnd& end, OutputFile& output, VideoRunReport* report, Failure* failure) {
  if (!end.failure.empty()) {
    return DrawFailure(renderer, end.failure,
                       "interrupted; '" + job.outputPath + "' was not written", failure);
  }
  if (end.frames == 0) {
    return RunFailure(
        end.decoded ? "no frames could be decoded from '" + job.inputPath + "'" : end.decodeError,
        failure);
  }
  if (!end.encoded || end.writeFailed) {
    return RunFailure(
        end.encoded ? "ffmpeg stopped taking frames for '" + job.outputPath + "'" : end.encodeError,
        failure);
  }
  std::string error;
  if (!output.Commit(&error)) return RunFailure(error, failure);
  const VideoInfo& info = job.output;
  const std::string rate = info.constantRate ? FormatNumber(info.framesPerSecond) + " fps"
                                             : std::string("variable frame rate");
  report->summary =
      "wrote " + job.outputPath +
      Printed(": %s, %ux%u, %s (%.1f fps end to end)\n", FrameCount(end.frames).c_str(), info.width,
              info.height, rate.c_str(),
              end.seconds > 0.0 ? static_cast<double>(end.frames) / end.seconds : 0.0);
  if (!job.HasClip()) return true;
  return CheckDamage(decoder, end.decoded, job.clip, end.frames, job.inputPath, failure);
}

}  // namespace

FrameRenderer::FrameRenderer(Chain& chain, InputTexture* clip, LinkInputs& further,
                             HostFramebuffer& target, const VideoInfo& clock, float beatsPerMinute)
    : chain(chain),
      clip(clip),
      further(further),
      target(target),
      clock(clock),
      beatsPerMinute(beatsPerMinute) {
  if (clip) firstInputs.push_back(&clip->Info());
  const std::vector<const TextureInfo*>& others = further.Further().at(0);
  firstInputs.insert(firstInputs.end(), others.begin(), others.end());
}

bool FrameRenderer::Draw(std::string* failure) {
  moduleFailed = false;
  const double seconds = clock.FrameTime(frames);
  if (!further.ShowAt(seconds, failure)) return false;
  const client::FrameClock frameClock = ClockAt(frames, seconds, beatsPerMinute);
  std::size_t failed = 0;
  const client::DrawStatus drawn =
      chain.Draw(firstInputs, further.Further(), target.Name(), frameClock, &failed, failure);
  if (drawn != client::DrawStatus::kDrawn) {
    moduleFailed = true;
    if (drawn == client::DrawStatus::kFrameRefused) {
      *failure = chain.LinkName(failed) + " could not draw frame " + std::to_string(frames) +
                 " (DrawFrame failed)";
    }
    return false;
  }
  ++frames;
  return true;
}

bool RenderOnly(FrameRenderer& renderer, DecoderProcess* decoder, const VideoJob& job,
                VideoRunReport* report, Failure* failure) {
  std::vector<std::uint8_t> readBack(FrameBytes(job.output));
  double glSeconds = 0.0;
  std::string stop =
      decoder ? DrawClipBatches(renderer, *decoder, job.clip, readBack, &glSeconds)
              : DrawBatch(renderer, nullptr, static_cast<std::size_t>(job.output.frameCount),
                          readBack, &glSeconds);
  // An interrupt may have ended an ffmpeg first, and with it the drawing.
  if (InterruptRequested()) stop = "interrupted";
  if (!stop.empty() && decoder) decoder->Abort();
  std::string decodeError;
  const bool decoded = !decoder || decoder->Finish(&decodeError);
  if (!stop.empty()) return DrawFailure(renderer, stop, "interrupted", failure);
  const std::size_t frames = renderer.Frames();
  if (frames == 0) {
    return RunFailure(
        decoded ? "no frames could be decoded from '" + job.inputPath + "'" : decodeError, failure);
  }
  report->summary =
      "render only " + job.names +
      Printed(": %s, %ux%u, %.1f fps (upload, DrawFrame, read-back; %.2f ms per frame)\n",
              FrameCount(frames).c_str(), job.output.width, job.output.height,
              glSeconds > 0.0 ? static_cast<double>(frames) / glSeconds : 0.0,
              1000.0 * glSeconds / static_cast<double>(frames));
  if (!decoder) return true;
  return CheckDamage(*decoder, decoded, job.clip, frames, job.inputPath, failure);
}

bool EndToEnd(FrameRenderer& renderer, const VideoJob& job, const RunProgressMaker& makeProgress,
              VideoRunReport* report, Failure* failure) {
  const Clock::time_point runStart = Clock::now();
  std::string error;
  OutputFile output;
  if (!output.Begin(job.outputPath, &error)) return RunFailure(error, failure);
  DecoderProcess decoder;
  EncoderProcess encoder;
  DecoderProcess* clip = job.HasClip() ? &decoder : nullptr;
  if (clip && !decoder.Start(job.inputPath, job.clip, &error)) return RunFailure(error, failure);
  if (!encoder.Start(output.TemporaryPath(), job.outputPath, job.inputPath, job.output,
                     job.encodeWords, &error)) {
    if (clip) {
      decoder.Abort();
      decoder.Finish(&error);
    }
    return RunFailure(error, failure);
  }

  PipelineRun run(renderer, clip, encoder, job);
  run.StartReader();
  const std::unique_ptr<RunProgress> progress = makeProgress(job.output.frameCount);
  RunEnd end;
  end.failure = run.DrawAll(*progress);
  end.frames = renderer.Frames();
  progress->Update(end.frames);
  const double glSeconds = progress->Finish();
  run.StopWorkers(!end.failure.empty() || run.WriteFailed());
  end.writeFailed = run.WriteFailed();
  if (clip) end.decoded = decoder.Finish(&end.decodeError);
  if (!end.failure.empty()) encoder.Abort();
  end.encoded = encoder.Finish(&end.encodeError);
  end.seconds = SecondsSince(runStart);
  if (job.verbose && end.frames > 0) {
    report->timeLine = WhereTimeWent(run, end.frames, end.seconds, glSeconds);
  }
  return EndRun(renderer, job, decoder, end, output, report, failure);
}

}  // namespace plughost
