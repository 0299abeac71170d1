// The encoding ffmpeg: frames from a pipe, each with its time, into a video file whose
// container and codec follow the output's extension, taking the audio of the source along and
// keeping its colour tags. Frames run bottom row first, as GL stores them; ffmpeg flips them.
// And the check that such an output can be written at all, before anything is drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/plughost/ffmpeg/FfmpegProbe.h"
#include "tools/plughost/platform/ChildProcess.h"

namespace plughost {

// Has ffmpeg write two blank frames of `info`'s size and rate into a throwaway file with the
// extension of `outputPath`, with the options a EncoderProcess would use (the audio left out):
// an output no container or encoder can write, or options ffmpeg refuses, fail here, before
// anything is drawn. Costs one short ffmpeg run. Unless accepted, `error` has the reason on one
// line: ffmpeg's, or why it could not be run.
enum class EncoderCheck { kAccepted, kRefused, kCannotRun };
EncoderCheck CheckEncoderAccepts(const std::string& outputPath, const VideoInfo& info,
                                 const std::vector<std::string>& extraOptions, std::string* error);

class EncoderProcess {
 public:
  // Writes `outputPath` (a temporary name with the real extension); takes the audio of
  // `sourcePath` when info.hasAudio and the container can hold audio. `extraOptions` are
  // ffmpeg output options of the user's, as words, placed after plughost's own. The output
  // keeps the input's frame times and colour tags, and is 4:2:0 with an even size for the
  // containers players expect that of, unless the options name a -pix_fmt.
  bool Start(const std::string& outputPath, const std::string& displayName,
             const std::string& sourcePath, const VideoInfo& info,
             const std::vector<std::string>& extraOptions, std::string* error);
  // One frame and its time in seconds; times must not decrease.
  bool WriteFrame(const std::uint8_t* rgba, double seconds);
  void Abort();
  // Ends the input and waits for ffmpeg; false with its message when it failed.
  bool Finish(std::string* error);

 private:
  ChildProcess process;
  std::string displayName;
  std::string temporaryPath;
  std::size_t frameBytes = 0;
};

}  // namespace plughost
