// Recording in `plughost live`: the module's pictures, as shown, written to a video file
// through the ffmpeg encoder on a writer thread of its own, so encoding does not hold up the
// window (a few frames may queue; only a full queue waits). Each frame keeps the time it was
// shown, counted from the first recorded frame, on a grid of the source's frame rate: at most
// one frame per step of the grid, so the file plays as long as the session and the source at
// its own speed, however fast or slowly the window draws. The file appears complete when
// recording stops, or not at all.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tools/plughost/BoundedQueue.h"
#include "tools/plughost/Ffmpeg.h"
#include "tools/plughost/platform/OutputFile.h"

namespace plughost {

class LiveRecorder {
 public:
  using Clock = std::chrono::steady_clock;

  LiveRecorder() = default;
  ~LiveRecorder();
  LiveRecorder(const LiveRecorder&) = delete;
  LiveRecorder& operator=(const LiveRecorder&) = delete;

  // Starts writing `path` at width x height on a grid of `frameRate` frames per second (as
  // ffmpeg reads a rate, e.g. "30" or "30000/1001"). False with one line of reason.
  bool Start(const std::string& path, std::uint32_t width, std::uint32_t height,
             const std::string& frameRate, std::string* error);
  bool Recording() const { return encoder != nullptr; }
  const std::string& Path() const { return path; }
  // The frames written so far.
  std::uint64_t Frames() const { return frames; }
  // One picture, bottom row first, width*height*4 bytes, shown at `shownAt`. The first one
  // starts the recording's clock; a picture shown within the same step of the grid as the last
  // recorded one is left out.
  void AddFrame(const std::uint8_t* rgba, Clock::time_point shownAt);
  // Ends the file at `stoppedAt` (the last picture is held until then) and puts it in place;
  // false with one line of reason.
  bool Stop(Clock::time_point stoppedAt, std::string* error);

 private:
  struct Frame {
    std::vector<std::uint8_t> rgba;
    double seconds = 0.0;
  };
  // The step of the grid `at` falls in.
  std::uint64_t StepAt(Clock::time_point at) const;
  void Queue(const std::uint8_t* rgba, std::uint64_t step);

  std::string path;
  std::size_t frameBytes = 0;
  std::uint64_t frames = 0;
  VideoInfo info;
  Clock::time_point firstShown{};
  std::uint64_t lastStep = 0;
  std::vector<std::uint8_t> lastPicture;  // the last recorded picture, held at the end
  std::unique_ptr<OutputFile> output;
  std::unique_ptr<VideoEncoder> encoder;
  std::unique_ptr<BoundedQueue<Frame>> queue;
  std::atomic<bool> writeFailed{false};
  std::thread writer;
};

}  // namespace plughost
