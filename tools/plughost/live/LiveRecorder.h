// Recording in `plughost live`: the module's pictures, as shown, written to a video file
// through the ffmpeg encoder on a writer thread of its own, so encoding does not hold up the
// window (a few frames may queue; only a full queue waits). The file appears complete when
// recording stops, or not at all.
#pragma once

#include <atomic>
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
  LiveRecorder() = default;
  ~LiveRecorder();
  LiveRecorder(const LiveRecorder&) = delete;
  LiveRecorder& operator=(const LiveRecorder&) = delete;

  // Starts writing `path` at width x height, `frameRate` frames per second (as ffmpeg reads a
  // rate, e.g. "30" or "30000/1001"). False with one line of reason.
  bool Start(const std::string& path, std::uint32_t width, std::uint32_t height,
             const std::string& frameRate, std::string* error);
  bool Recording() const { return encoder != nullptr; }
  const std::string& Path() const { return path; }
  std::uint64_t Frames() const { return frames; }
  // One picture, bottom row first, width*height*4 bytes.
  void AddFrame(const std::uint8_t* rgba);
  // Ends the file and puts it in place; false with one line of reason.
  bool Stop(std::string* error);

 private:
  using Frame = std::vector<std::uint8_t>;
  std::string path;
  std::size_t frameBytes = 0;
  std::uint64_t frames = 0;
  std::unique_ptr<OutputFile> output;
  std::unique_ptr<VideoEncoder> encoder;
  std::unique_ptr<BoundedQueue<Frame>> queue;
  std::atomic<bool> writeFailed{false};
  std::thread writer;
};

}  // namespace plughost
