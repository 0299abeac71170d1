// The decoding ffmpeg: a video file's first video stream as raw RGBA frames on a pipe, bottom
// row first as GL stores them, upright as a player shows them (ffmpeg does the flipping and
// the turning), converted with the stream's own colour matrix and range, and made opaque.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/plughost/ffmpeg/FfmpegProbe.h"
#include "tools/plughost/platform/ChildProcess.h"

namespace plughost {

class DecoderProcess {
 public:
  bool Start(const std::string& path, const VideoInfo& info, std::string* error);
  // Reads one frame of width*height*4 bytes, made opaque over black as pictures are
  // (CompositeOverBlack); false at the end of the stream.
  bool ReadFrame(std::uint8_t* rgba);
  // Stops the decoder early (it may be blocked writing to us).
  void Abort();
  // Waits for ffmpeg to end; false with its message when it failed.
  bool Finish(std::string* error);
  // What ffmpeg reported while decoding (any line is damage in the input), on one line; empty
  // when it reported nothing. After Finish.
  std::string Complaint() const;

 private:
  ChildProcess process;
  std::string path;
  std::size_t frameBytes = 0;
  bool aborted = false;
};

}  // namespace plughost
