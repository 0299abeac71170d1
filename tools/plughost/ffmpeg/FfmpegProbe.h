// What ffprobe says of a video file: the size its frames decode to (turned by the rotation
// tag), the rate, every frame's time read from the packets without decoding, the colour tags
// and whether there is audio. Also the same description for frames made here at a fixed rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plughost {

// The encoder's time base for a variable-rate input: fine enough for any frame, and coarse
// enough for MPEG-4 Visual, whose time base may not exceed 65535 steps a second. Frames that
// share a time are set this far apart, so that the encoder takes them.
constexpr double kVariableStep = 1e-4;
constexpr const char* kVariableTimeBase = "1/10000";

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

}  // namespace plughost
