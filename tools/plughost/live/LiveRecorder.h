// Recording in `plughost live`: the module's pictures, as shown, written to a video file
// through a FrameWriter: read back in step with drawing into reused buffers and encoded on a
// writer thread, so encoding does not hold up the window (a few frames may queue; only a full
// queue waits). Each frame keeps the time it was
// shown, counted from the first recorded frame, on a grid of the source's frame rate: at most
// one frame per step of the grid, so the file plays as long as the session and the source at
// its own speed, however fast or slowly the window draws. The file appears complete when
// recording stops (also when an interrupt ended the session), or not at all.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "tools/plughost/ffmpeg/Ffmpeg.h"
#include "tools/plughost/frames/FrameWriter.h"
#include "tools/plughost/gl/HostFramebuffer.h"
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
  // The frames written so far; after Stop, the frames the file holds.
  std::uint64_t Frames() const { return frames; }
  // GL thread, once per picture the window shows, after the module drew it into `target`
  // (width x height): records it as shown at `shownAt`. The first one starts the recording's
  // clock; a picture shown within the same step of the grid as the last recorded one is left
  // out. Starts reading `target` back; on a GPU the picture is copied out during the next
  // frame. `target` stays the same and alive until Stop.
  void Capture(HostFramebuffer& target, Clock::time_point shownAt);
  // GL thread: finishes the read-backs still in flight, ends the file at `stoppedAt` (the last
  // picture is held until then) and puts it in place; false with one line of reason.
  bool Stop(Clock::time_point stoppedAt, std::string* error);

 private:
  // The step of the grid `at` falls in.
  std::uint64_t StepAt(Clock::time_point at) const;

  std::string path;
  std::uint64_t frames = 0;
  VideoInfo info;
  Clock::time_point firstShown{};
  std::uint64_t lastStep = 0;
  std::unique_ptr<OutputFile> output;
  std::unique_ptr<EncoderProcess> encoder;
  std::unique_ptr<FrameWriter> writer;  // feeds `encoder`, so ends before it
};

}  // namespace plughost
