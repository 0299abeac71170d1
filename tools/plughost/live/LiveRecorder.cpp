#include "tools/plughost/live/LiveRecorder.h"

#include <algorithm>
#include <cmath>

namespace plughost {

namespace {

// Frames that may wait for the encoder before the window waits for it.
constexpr std::size_t kQueuedFrames = 4;

}  // namespace

LiveRecorder::~LiveRecorder() {
  std::string ignored;
  Stop(Clock::now(), &ignored);
}

bool LiveRecorder::Start(const std::string& outputPath, std::uint32_t width, std::uint32_t height,
                         const std::string& frameRate, std::string* error) {
  path = outputPath;
  frames = 0;
  output = std::make_unique<OutputFile>();
  if (!output->Begin(path, error)) {
    output.reset();
    return false;
  }
  // An interrupt ends the session as its quit key does: the recording is finished and kept.
  output->KeepOnInterrupt();
  info = ConstantRateVideo(width, height, frameRate);
  encoder = std::make_unique<EncoderProcess>();
  if (!encoder->Start(output->TemporaryPath(), path, "", info, {}, error)) {
    encoder.reset();
    output.reset();
    return false;
  }
  writer = std::make_unique<FrameWriter>(*encoder, static_cast<std::size_t>(width) * height * 4,
                                         kQueuedFrames);
  return true;
}

std::uint64_t LiveRecorder::StepAt(Clock::time_point at) const {
  const double seconds = std::chrono::duration<double>(at - firstShown).count();
  return static_cast<std::uint64_t>(std::floor(std::max(0.0, seconds) * info.framesPerSecond));
}

void LiveRecorder::Capture(HostFramebuffer& target, Clock::time_point shownAt) {
  if (!writer || writer->WriteFailed()) return;
  const bool first = frames == 0;
  if (first) firstShown = shownAt;
  const std::uint64_t step = first ? 0 : StepAt(shownAt);
  if (!first && step <= lastStep) return;
  if (writer->Capture(target, info.FrameTime(step))) ++frames;
  lastStep = step;
}

bool LiveRecorder::Stop(Clock::time_point stoppedAt, std::string* error) {
  if (!encoder) return true;
  // The last picture stays on screen until the recording stops, and so it does in the file.
  if (writer->Flush() && frames > 0 && StepAt(stoppedAt) > lastStep &&
      writer->Repeat(info.FrameTime(StepAt(stoppedAt)))) {
    ++frames;
  }
  writer.reset();  // writes what is queued
  const bool encoded = encoder->Finish(error);
  encoder.reset();
  bool placed = false;
  if (encoded && frames == 0) {
    *error = "nothing was recorded into '" + path + "'";
  } else if (encoded) {
    placed = output->Commit(error);
  }
  output.reset();
  return placed;
}

}  // namespace plughost
