// A camera, through the ffmpeg layer's CameraDecoder, read on a thread of its own into a
// FrameSlot at the rate the device delivers. Its frames' times count from its first frame.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tools/plughost/ffmpeg/FfmpegCamera.h"
#include "tools/plughost/sources/FrameSlot.h"
#include "tools/plughost/sources/FrameSource.h"

namespace plughost {

// "camera", "/dev/videoN" or (Windows) "video=NAME".
bool NamesCamera(const std::string& spec);

class CameraSource : public SlotFedSource {
 public:
  ~CameraSource() override { Stop(); }

  // Finds the device (for a missing one the reason names the devices that exist) and starts
  // ffmpeg on it at the asked size, or 1280x720.
  bool Open(const SourceRequest& request, std::string* error);

  void Stop() override;

 private:
  void Read();

  std::string device;
  std::mutex stopping;  // Stop's and the reading thread's, never the GL thread's
  bool stopRequested = false;
  CameraDecoder camera;
  std::thread thread;
};

}  // namespace plughost
