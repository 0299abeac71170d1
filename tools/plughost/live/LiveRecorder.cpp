#include "tools/plughost/live/LiveRecorder.h"

#include <cstring>

namespace plughost {

namespace {

// Frames that may wait for the encoder before the window waits for it.
constexpr std::size_t kQueuedFrames = 4;

}  // namespace

LiveRecorder::~LiveRecorder() {
  std::string ignored;
  Stop(&ignored);
}

bool LiveRecorder::Start(const std::string& outputPath, std::uint32_t width, std::uint32_t height,
                         const std::string& frameRate, std::string* error) {
  path = outputPath;
  frameBytes = static_cast<std::size_t>(width) * height * 4;
  frames = 0;
  writeFailed = false;
  output = std::make_unique<OutputFile>();
  if (!output->Begin(path, error)) {
    output.reset();
    return false;
  }
  const VideoInfo info = ConstantRateVideo(width, height, frameRate);
  encoder = std::make_unique<VideoEncoder>();
  if (!encoder->Start(output->TemporaryPath(), path, "", info, "", error)) {
    encoder.reset();
    output.reset();
    return false;
  }
  queue = std::make_unique<BoundedQueue<Frame>>(kQueuedFrames);
  writer = std::thread([this, info] {
    Frame frame;
    for (std::size_t written = 0; queue->Pop(&frame); ++written) {
      if (!writeFailed && !encoder->WriteFrame(frame.data(), info.FrameTime(written))) {
        writeFailed = true;
      }
    }
  });
  return true;
}

void LiveRecorder::AddFrame(const std::uint8_t* rgba) {
  if (!encoder || writeFailed) return;
  Frame frame(rgba, rgba + frameBytes);
  if (queue->Push(std::move(frame))) ++frames;
}

bool LiveRecorder::Stop(std::string* error) {
  if (!encoder) return true;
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
