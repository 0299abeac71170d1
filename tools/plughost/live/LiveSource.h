// What `plughost live` feeds the module: a still picture (a file or the built-in test
// picture), a video file played at its own rate and looped, or a camera through ffmpeg's
// video-device input. Video and camera frames are decoded on a thread of their own into a
// newest-frame slot: the GL loop takes the newest frame when it is ready for one and never
// waits; a frame replaced before it was taken counts as dropped.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/plughost/Ffmpeg.h"
#include "tools/plughost/platform/ChildProcess.h"

namespace plughost {

struct SourceRequest {
  std::string spec;         // "test", "camera", a device path, a picture or a video file
  std::uint32_t width = 0;  // --size, 0 when not given
  std::uint32_t height = 0;
  std::string cameraFormat;  // --camera-format: ffmpeg's input pixel format or codec
};

class LiveSource {
 public:
  LiveSource() = default;
  ~LiveSource() { Stop(); }
  LiveSource(const LiveSource&) = delete;
  LiveSource& operator=(const LiveSource&) = delete;

  // Opens the source and, for video and cameras, starts decoding. False with one line of
  // reason (for a missing camera it names the devices that exist).
  bool Start(const SourceRequest& request, std::string* error);
  void Stop();

  std::uint32_t Width() const { return width; }
  std::uint32_t Height() const { return height; }
  // The frame rate a recording of this source is written at.
  const std::string& FrameRate() const { return frameRate; }
  const std::string& Name() const { return name; }

  // Copies the newest frame into `rgba` (Width()*Height()*4 bytes) when there is one the caller
  // has not taken yet. `topRowFirst` says how its rows run.
  bool TakeNewest(std::vector<std::uint8_t>* rgba, bool* topRowFirst);
  std::uint64_t Dropped() const { return dropped; }
  void SetPaused(bool paused);
  // Empty while the source is well; else one line (a camera that went away).
  std::string Failure() const;

 private:
  bool StartCamera(const SourceRequest& request, std::string* error);
  void DecodeVideo();
  void DecodeCamera();
  // Puts a decoded frame in the slot (taken from `spare`, which gets the old slot's buffer).
  void Publish(std::vector<std::uint8_t>* spare);
  // Waits until the frame in the slot was taken and the window asked for another (it has
  // drawn it); false when stopping.
  bool WaitUntilShown();
  // Waits while paused; false when stopping.
  bool WaitWhilePaused();
  void SetFailure(const std::string& reason);

  enum class Kind { kStill, kVideo, kCamera } kind = Kind::kStill;
  std::string name;
  std::string path;
  std::string frameRate = "30";
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  VideoInfo info;
  std::vector<std::string> cameraArguments;

  mutable std::mutex mutex;
  std::condition_variable wake;
  std::vector<std::uint8_t> slot;
  bool slotFresh = false;
  std::uint64_t requestsSinceTaken = 0;  // TakeNewest calls that found nothing new
  bool slotTopRowFirst = false;
  bool paused = false;
  bool stopping = false;
  std::string failure;
  std::atomic<std::uint64_t> dropped{0};
  std::unique_ptr<VideoDecoder> decoder;
  std::unique_ptr<ChildProcess> camera;
  std::thread thread;
};

}  // namespace plughost
