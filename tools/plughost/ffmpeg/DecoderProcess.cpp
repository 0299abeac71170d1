#include "tools/plughost/ffmpeg/DecoderProcess.h"

#include <vector>

#include "tools/plughost/ffmpeg/FfmpegTools.h"
#include "tools/plughost/pictures/PictureDecoding.h"

namespace plughost {

bool DecoderProcess::Start(const std::string& source, const VideoInfo& info, std::string* error) {
  path = source;
  frameBytes = static_cast<std::size_t>(info.width) * info.height * kFfmpegBytesPerPixel;
  // ffmpeg turns the picture by its rotation tag first (it does so unless told not to).
  std::string filters = "vflip";
  const std::string conversion = ColourConversion(info, "in");
  if (!conversion.empty()) filters += "," + conversion;
  const std::vector<std::string> args = {
      kFfmpeg,       "-hide_banner", "-nostdin", "-v",       "error", "-i",
      source,        "-map",         "0:v:0",    "-vf",      filters, "-fps_mode",
      "passthrough", "-f",           "rawvideo", "-pix_fmt", "rgba",  "pipe:1"};
  std::string reason;
  if (!process.Start(args, ChildProcess::Pipe::kFromChildOutput, &reason, kCodecPriority)) {
    *error = CannotRun(kFfmpeg, reason);
    return false;
  }
  return true;
}

bool DecoderProcess::ReadFrame(std::uint8_t* rgba) {
  if (process.Read(rgba, frameBytes) != frameBytes) return false;
  // A frame with transparency (qtrle, PNG, ProRes 4444) is made opaque as a
  // picture is, so that render, video and live hand a module the same pixels.
  CompositeOverBlack(rgba, frameBytes / kFfmpegBytesPerPixel);
  return true;
}

void DecoderProcess::Abort() {
  aborted = true;
  process.Kill();
}

bool DecoderProcess::Finish(std::string* error) {
  process.ClosePipe();
  const int status = process.Wait();
  if (status != 0 && !aborted) {
    *error = "ffmpeg could not decode '" + path + "': " + Reason(process.ErrorOutput());
    return false;
  }
  return true;
}

std::string DecoderProcess::Complaint() const {
  const std::string said = process.ErrorOutput();
  return said.find_first_not_of(" \r\n\t") == std::string::npos ? "" : Reason(said);
}

}  // namespace plughost
