#include "tools/plughost/live/LiveRecorder.h"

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
  frameBytes = static_cast<std::size_t>(width) * height * 4;
  frames = 0;
  lastPicture.clear();
  writeFailed = false;
  output = std::make_unique<OutputFile>();
  if (!output->Begin(path, error)) {
    output.reset();
    return false;
  }
  info = ConstantRateVideo(width, height, frameRate);
  encoder = std::make_unique<VideoEncoder>();
  if (!encoder->Start(output->TemporaryPath(), path, "", info, {}, error)) {
    encoder.reset();
    output.reset();
    return false;
  }
  queue = std::make_unique<BoundedQueue<Frame>>(kQueuedFrames);
  writer = std::thread([this] {
    Frame frame;
    while (queue->Pop(&frame)) {
      if (!writeFailed && !encoder->WriteFrame(frame.rgba.data(), frame.seconds)) {
        writeFailed = true;
      }
    }
  });
  return true;
}

std::uint64_t LiveRecorder::StepAt(Clock::time_point at) const {
  const double seconds = std::chrono::duration<double>(at - firstShown).count();
  return static_cast<std::uint64_t>(std::floor(std::max(0.0, seconds) * info.framesPerSecond));
}

void LiveRecorder::Queue(const std::uint8_t* rgba, std::uint64_t step) {
  Frame frame{std::vector<std::uint8_t>(rgba, rgba + frameBytes), info.FrameTime(step)};
  if (queue->Push(std::move(frame))) ++frames;
  lastStep = step;
}

void LiveRecorder::AddFrame(const std::uint8_t* rgba, Clock::time_point shownAt) {
  if (!encoder || writeFailed) return;
  const bool first = lastPicture.empty();
  if (first) firstShown = shownAt;
  const std::uint64_t step = first ? 0 : StepAt(shownAt);
  if (!first && step <= lastStep) return;
  lastPicture.assign(rgba, rgba + frameBytes);
  Queue(rgba, step);
}

bool LiveRecorder::Stop(Clock::time_point stoppedAt, std::string* error) {
  if (!encoder) return true;
  // The last picture stays on screen until the recording stops, and so it does in the file.
  if (!lastPicture.empty() && !writeFailed && StepAt(stoppedAt) > lastStep) {
    Queue(lastPicture.data(), StepAt(stoppedAt));
  }
  queue->Close();
  writer.join();
  const bool encoded = encoder->Finish(error);
  encoder.reset();
  queue.reset();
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
