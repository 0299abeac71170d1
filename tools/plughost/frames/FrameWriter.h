// Frames out of plughost into a video file: the picture of a HostFramebuffer read back in step
// with drawing (the GPU copies one frame while the next is drawn), into buffers of a FramePool,
// and a writer thread that feeds each frame with its time to a EncoderProcess, so encoding runs
// beside drawing and the GL thread waits only when the queue is full. Used by `video` and by
// `live`'s recorder.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>

#include "tools/plughost/ffmpeg/Ffmpeg.h"
#include "tools/plughost/frames/FramePool.h"
#include "tools/plughost/gl/HostFramebuffer.h"

namespace plughost {

class FrameWriter {
 public:
  // Starts the writer thread on an encoder the caller has started (and finishes after Close),
  // for frames of `frameBytes`; at most `queuedFrames` wait for the encoder.
  FrameWriter(EncoderProcess& encoder, std::size_t frameBytes, std::size_t queuedFrames);
  ~FrameWriter() { Close(); }
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  // GL thread, after the frame at `seconds` was drawn into `target`: starts reading it back,
  // and hands to the writer the oldest read-back when the framebuffer can keep no more in
  // flight. `target` stays the same until Flush. False once the writer has stopped (the
  // encoder failed); the frame is then lost.
  bool Capture(HostFramebuffer& target, double seconds);
  // GL thread: hands on every read-back still in flight. False once the writer has stopped.
  bool Flush();
  // Writes the last frame again at `seconds`: a picture held until then. After Flush.
  bool Repeat(double seconds);
  // Lets the writer write what is queued and ends it. Read-backs not flushed are dropped.
  void Close();

  // The encoder refused a frame (ffmpeg went away); nothing after it was written.
  bool WriteFailed() const { return writeFailed; }
  // How long the GL thread waited for a free buffer or room in the queue, in seconds.
  double WaitedSeconds() const { return waited; }

 private:
  using Clock = std::chrono::steady_clock;

  void WriteAll();
  // Finishes the oldest read-back in flight into a buffer and queues it for the writer.
  bool HandOldest();

  EncoderProcess& encoder;
  FramePool pool;
  std::thread writer;
  std::atomic<bool> writeFailed{false};
  double waited = 0.0;
  // Read-backs in flight (at most two): their framebuffer and their times, oldest first.
  HostFramebuffer* reading = nullptr;
  double inFlight[2] = {0.0, 0.0};
  unsigned inFlightCount = 0;
};

}  // namespace plughost
