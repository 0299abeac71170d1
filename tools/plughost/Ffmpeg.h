// Video files through the ffmpeg command-line tools, as child processes: ffprobe for the
// stream's size, rate, frame times and colour tags, one ffmpeg that decodes to raw RGBA frames
// on a pipe and one that encodes frames from a pipe (container and codec by the output's
// extension), taking the audio of the source along. Frames on both pipes run bottom row first,
// the way GL stores them, and upright as a player shows them; ffmpeg does the flipping and
// turning. The encoder receives each frame with its time, so variable-rate clips keep theirs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/plughost/platform/ChildProcess.h"

namespace plughost {

// The rate of frames that carry none of their own: a video whose file declares no rate, and a
// still picture, a camera or the test picture recorded by `live`.
constexpr int kDefaultFramesPerSecond = 30;

struct VideoInfo {
  // The size of the decoded frames: the stored size turned by the rotation tag.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int rotation = 0;       // degrees of the stream's rotation tag, 0 when untagged
  std::string frameRate;  // the average rate as ffmpeg writes it, e.g. "30000/1001"
  double framesPerSecond = 0.0;
  std::uint64_t frameCount = 0;  // the frames the input declares; 0 when not known
  // Each frame's time in seconds from the start of the file, in display order; empty when the
  // file carries no timestamps. constantRate: every time is on the average rate's grid.
  std::vector<double> frameTimes;
  bool constantRate = true;
  double lastFrameSeconds = 0.0;  // how long the last frame is shown
  // The stream's colour tags under ffmpeg's names ("bt709", "tv", ...); empty when untagged.
  std::string colorSpace, colorRange, colorPrimaries, colorTransfer;
  bool hasAudio = false;

  // The time of frame `index`; past the known times, later frames follow at the average rate.
  double FrameTime(std::size_t index) const;
};

// Frames made here (not decoded) at a constant `frameRate` ("30", "30000/1001"): what the
// encoder needs to know of such a stream.
VideoInfo ConstantRateVideo(std::uint32_t width, std::uint32_t height,
                            const std::string& frameRate);

// False with one line of reason: ffprobe missing, the file unreadable or without video.
bool ProbeVideo(const std::string& path, VideoInfo* info, std::string* error);

// Splits extra ffmpeg options into words as a POSIX shell would: blanks separate words, single
// quotes keep everything, double quotes keep all but backslash escapes, a backslash outside
// quotes escapes the next character. False with a reason for an unclosed quote.
bool SplitOptions(const std::string& text, std::vector<std::string>* words, std::string* error);

class VideoDecoder {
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

// Has ffmpeg write two blank frames of `info`'s size and rate into a throwaway file with the
// extension of `outputPath`, with the options a VideoEncoder would use (the audio left out):
// an output no container or encoder can write, or options ffmpeg refuses, fail here, before
// anything is drawn. Costs one short ffmpeg run. Unless accepted, `error` has the reason on one
// line: ffmpeg's, or why it could not be run.
enum class EncoderCheck { kAccepted, kRefused, kCannotRun };
EncoderCheck CheckEncoderAccepts(const std::string& outputPath, const VideoInfo& info,
                                 const std::string& encodeOptions, std::string* error);

class VideoEncoder {
 public:
  // Writes `outputPath` (a temporary name with the real extension); takes the audio of
  // `sourcePath` when info.hasAudio and the container can hold audio. `encodeOptions` are
  // extra ffmpeg output options (see SplitOptions), placed after plughost's own. The output
  // keeps the input's frame times and colour tags, and is 4:2:0 with an even size for the
  // containers players expect that of, unless the options name a -pix_fmt.
  bool Start(const std::string& outputPath, const std::string& displayName,
             const std::string& sourcePath, const VideoInfo& info, const std::string& encodeOptions,
             std::string* error);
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
