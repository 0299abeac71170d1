/*
 * Runs ffmpeg on a video device and reads its raw frames. Start builds a command line whose filter
 * scales every frame to the asked size and flips it, so each frame on standard output is exactly
 * width*height*4 RGBA bytes. ReadFrame takes one frame at a time. Once reading stops, Finish
 * closes the pipe, waits and returns ffmpeg's last error line; Abort kills the process instead.
 */
#include "tools/plughost/ffmpeg/FfmpegCamera.h"

#include <sstream>
#include <vector>

namespace plughost {

namespace {

// The last line ffmpeg wrote on its error output.
std::string LastLine(const std::string& text) {
  std::istringstream lines(text);
  std::string last;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) last = line;
  }
  // Error output that is empty or only blank lines gives "no message", so Finish returns some text
  // in every case.
  return last.empty() ? "no message" : last;
}

}  // namespace

bool CameraDecoder::Start(const CameraRequest& request, std::string* error) {
  frameBytes = static_cast<std::size_t>(request.width) * request.height * 4;
#ifdef _WIN32
  std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-nostdin", "-v",
                                   "error",  "-f",           "dshow"};
#else
  std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-nostdin", "-v",
                                   "error",  "-f",           "v4l2"};
#endif
  if (!request.inputFormat.empty()) args.insert(args.end(), {"-input_format", request.inputFormat});
  const std::string size = std::to_string(request.width) + "x" + std::to_string(request.height);
  // The device is told the size only when asked; the scale filter still forces it, so a device
  // that picks another size still yields frames of frameBytes.
  if (request.askDeviceForSize) args.insert(args.end(), {"-video_size", size});
  args.insert(args.end(), {"-i", request.device, "-vf",
                           "scale=" + std::to_string(request.width) + ":" +
                               std::to_string(request.height) + ",vflip",
                           "-f", "rawvideo", "-pix_fmt", "rgba", "pipe:1"});
  std::string reason;
  if (!process.Start(args, ChildProcess::Pipe::kFromChildOutput, &reason)) {
    *error = "cannot run ffmpeg for the camera: " + reason;
    return false;
  }
  return true;
}

bool CameraDecoder::ReadFrame(std::uint8_t* rgba) {
  // A short read, at the end of the stream or after Abort, counts as a stopped camera.
  return process.Read(rgba, frameBytes) == frameBytes;
}

void CameraDecoder::Abort() {
  process.Kill();
}

std::string CameraDecoder::Finish() {
  process.ClosePipe();
  process.Wait();
  return LastLine(process.ErrorOutput());
}

}  // namespace plughost
