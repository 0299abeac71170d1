// What a live host feeds a module: one interface over a still picture, the test picture, a
// video file and a camera. Each frame carries its time on the source's own clock; the GL
// thread takes the newest frame when it is ready for one and never waits on a decoder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plughost {

struct SourceRequest {
  std::string spec;         // "test", "camera", a device path, a picture or a video file
  std::uint32_t width = 0;  // --size, 0 when not given
  std::uint32_t height = 0;
  std::string cameraFormat;  // --camera-format: ffmpeg's input pixel format or codec
};

struct SourceFrame {
  std::vector<std::uint8_t> rgba;  // Width()*Height()*4 bytes
  bool topRowFirst = false;        // how its rows run
  // Seconds on the source's clock, which never runs back: a clip's frames keep their own times
  // (variable rates included) and each loop continues after the last; a camera's count from
  // its first frame; a still picture's is 0. Paused time is not on this clock.
  double seconds = 0.0;
};

// Every operation is the GL thread's. A source with a decoding thread keeps its newest frame in
// a one-frame slot; its lock is held only to swap buffers, never while a decoder is started,
// read or finished.
class FrameSource {
 public:
  virtual ~FrameSource() = default;

  std::uint32_t Width() const { return width; }
  std::uint32_t Height() const { return height; }
  const std::string& Name() const { return name; }
  // The frame rate a recording of this source is written at, as ffmpeg reads a rate.
  virtual std::string FrameRate() const;

  // Moves the newest frame into `frame` when there is one the caller has not taken yet; the
  // caller's old buffer may be reused for a later frame.
  virtual bool TakeNewest(SourceFrame* frame) = 0;
  // Frames replaced in the slot before they were taken.
  virtual std::uint64_t Dropped() const { return 0; }
  // A paused source holds its clock and sends no new frames.
  virtual void SetPaused(bool /*paused*/) {}
  // Empty while the source is well; else one line (a camera that went away, a clip that
  // could no longer be decoded).
  virtual std::string Failure() const { return ""; }
  // Ends any decoding; may run more than once. The destructor stops too.
  virtual void Stop() {}

 protected:
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string name;
};

// Opens the source `request.spec` names and, for videos and cameras, starts decoding. Null with
// one line of reason (for a missing camera it names the devices that exist).
std::unique_ptr<FrameSource> OpenSource(const SourceRequest& request, std::string* error);

}  // namespace plughost
