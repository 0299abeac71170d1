// A camera through ffmpeg's video-device input (v4l2; dshow on Windows), as one child process
// that writes raw RGBA frames of the asked size on a pipe, bottom row first, the way the video
// decoder's frames run. Which devices exist, and which one "camera" means, is the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/plughost/platform/ChildProcess.h"

namespace plughost {

struct CameraRequest {
  std::string device;  // "/dev/video0"; on Windows "video=NAME"
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool askDeviceForSize = false;  // pass the size to the device too (it was asked for)
  std::string inputFormat;        // ffmpeg's -input_format (a pixel format or codec); may be empty
};

class CameraDecoder {
 public:
  // False with one line of reason when ffmpeg cannot be run; a device that refuses shows as
  // the end of the frames (see Finish).
  bool Start(const CameraRequest& request, std::string* error);
  // Reads one frame of width*height*4 bytes; false when the camera stopped.
  bool ReadFrame(std::uint8_t* rgba);
  // Stops ffmpeg from any thread (a read blocked on it then returns false).
  void Abort();
  // After ReadFrame returned false: waits for ffmpeg and gives the last line it wrote.
  std::string Finish();

 private:
  ChildProcess process;
  std::size_t frameBytes = 0;
};

}  // namespace plughost
