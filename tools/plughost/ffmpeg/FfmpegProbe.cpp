#include "tools/plughost/ffmpeg/FfmpegProbe.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <utility>

#include "client/PathText.h"
#include "tools/plughost/ffmpeg/FfmpegTools.h"
#include "tools/plughost/platform/ChildProcess.h"

namespace plughost {

namespace {

// A tag value worth carrying over: present and meaningful.
std::string KnownTag(const std::string& value) {
  return value.empty() || value == "unknown" || value == "reserved" || value == "unspecified"
             ? std::string()
             : value;
}

// The next line of ffprobe's output without its line end: a Windows ffprobe ends its lines
// with "\r\n".
bool NextLine(std::istream& lines, std::string* line) {
  if (!std::getline(lines, *line)) return false;
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

// The key=value lines of ffprobe's default output, by section ("STREAM", "FORMAT", ...).
struct ProbeSection {
  std::string name;
  std::vector<std::pair<std::string, std::string>> values;
  std::string Get(const std::string& key) const {
    for (const auto& [name, value] : values) {
      if (name == key) return value;
    }
    return "";
  }
};

std::vector<ProbeSection> ProbeSections(const std::string& output) {
  std::vector<ProbeSection> sections;
  std::istringstream lines(output);
  int depth = 0;
  for (std::string line; NextLine(lines, &line);) {
    if (line.size() > 2 && line[0] == '[') {
      const bool closing = line[1] == '/';
      // Nested sections (a stream's side data) add their values to the enclosing one.
      if (closing) {
        --depth;
      } else if (depth++ == 0) {
        sections.push_back({line.substr(1, line.size() - 2), {}});
      }
      continue;
    }
    const std::size_t equals = line.find('=');
    if (depth > 0 && equals != std::string::npos && !sections.empty()) {
      sections.back().values.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
  }
  return sections;
}

double Seconds(const std::string& text) {
  return text.empty() || text == "N/A" ? -1.0 : std::atof(text.c_str());
}

// One line of ffprobe's compact packet listing: "pts_time=…|duration_time=…|flags=…".
struct PacketLine {
  std::string time, duration, flags;
};

PacketLine ParsePacketLine(const std::string& line) {
  PacketLine packet;
  std::istringstream fields(line);
  for (std::string field; std::getline(fields, field, '|');) {
    const std::size_t equals = field.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = field.substr(0, equals), value = field.substr(equals + 1);
    if (key == "pts_time") packet.time = value;
    if (key == "duration_time") packet.duration = value;
    if (key == "flags") packet.flags = value;
  }
  return packet;
}

// The frames' times from the packets' (time, duration) pairs, which `discarded` packets marked
// to be dropped are not among: times from the file's start, whether the rate is constant, and
// how long the last frame lasts.
void TimeFrames(std::vector<std::pair<double, double>> packets, std::uint64_t discarded,
                double fileStart, VideoInfo* info) {
  std::sort(packets.begin(), packets.end());
  if (fileStart < 0.0) fileStart = packets.front().first;
  info->frameTimes.clear();
  for (const auto& packet : packets) {
    info->frameTimes.push_back(std::max(0.0, packet.first - fileStart));
  }
  info->frameCount =
      info->frameCount > discarded ? info->frameCount - discarded : info->frameTimes.size();
  const double interval = 1.0 / info->framesPerSecond;
  for (std::size_t i = 0; i < info->frameTimes.size(); ++i) {
    const double onGrid = info->frameTimes.front() + static_cast<double>(i) * interval;
    if (std::abs(info->frameTimes[i] - onGrid) > interval / 4) info->constantRate = false;
  }
  // Frames that share a time (a damaged file) would stop the encoder; each gets a step of the
  // encoder's time base for variable rates after the one before it.
  for (std::size_t i = 1; i < info->frameTimes.size(); ++i) {
    info->frameTimes[i] = std::max(info->frameTimes[i], info->frameTimes[i - 1] + kVariableStep);
  }
  const std::size_t count = info->frameTimes.size();
  if (packets.back().second > 0.0) {
    info->lastFrameSeconds = packets.back().second;
  } else if (count > 1) {
    info->lastFrameSeconds = info->frameTimes[count - 1] - info->frameTimes[count - 2];
  }
}

// The frame times of the first video stream from its packets (demuxing only, no decoding):
// packets marked to be discarded are not shown; sorted, they are the frames in display order.
// Leaves `info` as it is when a packet has no time.
void ReadFrameTimes(const std::string& path, double fileStart, VideoInfo* info) {
  std::string output, errorOutput, startError;
  int status = 0;
  const std::vector<std::string> probe = {kFfprobe,
                                          "-v",
                                          "error",
                                          "-select_streams",
                                          "v:0",
                                          "-show_entries",
                                          "packet=pts_time,duration_time,flags",
                                          "-of",
                                          "compact=p=0",
                                          path};
  if (!RunAndCollect(probe, &output, &status, &errorOutput, &startError) || status != 0) return;
  std::vector<std::pair<double, double>> packets;  // time, duration
  std::uint64_t discarded = 0;
  std::istringstream lines(output);
  for (std::string line; NextLine(lines, &line);) {
    const PacketLine packet = ParsePacketLine(line);
    if (packet.flags.size() > 1 && packet.flags[1] == 'D') {
      ++discarded;
      continue;
    }
    if (packet.time.empty() || packet.time == "N/A") return;
    packets.emplace_back(std::atof(packet.time.c_str()), Seconds(packet.duration));
  }
  if (packets.empty()) return;
  TimeFrames(packets, discarded, fileStart, info);
}

// The first video stream's size, rate, frame count, rotation and colour tags.
void ReadVideoStream(const ProbeSection& section, VideoInfo* info) {
  info->width = static_cast<std::uint32_t>(std::strtoul(section.Get("width").c_str(), nullptr, 10));
  info->height =
      static_cast<std::uint32_t>(std::strtoul(section.Get("height").c_str(), nullptr, 10));
  const std::string averageRate = section.Get("avg_frame_rate");
  info->frameRate = RateOf(averageRate) > 0.0 ? averageRate : section.Get("r_frame_rate");
  info->framesPerSecond = RateOf(info->frameRate);
  info->frameCount = std::strtoull(section.Get("nb_frames").c_str(), nullptr, 10);
  info->rotation = std::atoi(section.Get("rotation").c_str());
  info->colorSpace = KnownTag(section.Get("color_space"));
  info->colorRange = KnownTag(section.Get("color_range"));
  info->colorPrimaries = KnownTag(section.Get("color_primaries"));
  info->colorTransfer = KnownTag(section.Get("color_transfer"));
}

}  // namespace

VideoInfo ConstantRateVideo(std::uint32_t width, std::uint32_t height,
                            const std::string& frameRate) {
  VideoInfo info;
  info.width = width;
  info.height = height;
  info.frameRate = frameRate;
  info.framesPerSecond = RateOf(frameRate);
  if (info.framesPerSecond <= 0.0) {
    info.frameRate = std::to_string(kDefaultFramesPerSecond);
    info.framesPerSecond = kDefaultFramesPerSecond;
  }
  info.lastFrameSeconds = 1.0 / info.framesPerSecond;
  return info;
}

double VideoInfo::FrameTime(std::size_t index) const {
  if (index < frameTimes.size()) return frameTimes[index];
  const double last = frameTimes.empty() ? 0.0 : frameTimes.back();
  const std::size_t past = index - (frameTimes.empty() ? 0 : frameTimes.size() - 1);
  return last + static_cast<double>(past) / framesPerSecond;
}

bool ProbeVideo(const std::string& path, VideoInfo* info, std::string* error) {
  std::error_code ignored;
  if (std::filesystem::is_directory(client::PathOf(path), ignored)) {
    *error = "cannot read video '" + path + "': it is a folder, not a video file";
    return false;
  }
  std::string output, errorOutput, startError;
  int status = 0;
  const std::vector<std::string> probe = {
      kFfprobe,
      "-v",
      "error",
      "-show_entries",
      "stream=codec_type,width,height,avg_frame_rate,r_frame_rate,nb_frames,color_space,"
      "color_range,color_primaries,color_transfer:stream_side_data=rotation:format=start_time",
      "-of",
      "default",
      path};
  if (!RunAndCollect(probe, &output, &status, &errorOutput, &startError)) {
    *error = CannotRun(kFfprobe, startError);
    return false;
  }
  if (status != 0) {
    *error = "cannot read video '" + path + "': " + Reason(errorOutput);
    return false;
  }
  *info = VideoInfo{};
  bool haveVideo = false;
  double fileStart = -1.0;
  for (const ProbeSection& section : ProbeSections(output)) {
    if (section.name == "FORMAT") fileStart = Seconds(section.Get("start_time"));
    if (section.name != "STREAM") continue;
    const std::string type = section.Get("codec_type");
    if (type == "audio") info->hasAudio = true;
    if (type != "video" || haveVideo) continue;
    haveVideo = true;
    ReadVideoStream(section, info);
  }
  if (!haveVideo || info->width == 0 || info->height == 0) {
    *error = "cannot read video '" + path + "': it has no video stream";
    return false;
  }
  // ffmpeg turns the picture by the tag while decoding, so a quarter turn swaps the sides.
  if ((std::abs(info->rotation) / 90) % 2 == 1) std::swap(info->width, info->height);
  if (info->framesPerSecond <= 0.0) {
    info->frameRate = std::to_string(kDefaultFramesPerSecond);
    info->framesPerSecond = kDefaultFramesPerSecond;
  }
  info->lastFrameSeconds = 1.0 / info->framesPerSecond;
  ReadFrameTimes(path, fileStart, info);
  return true;
}

}  // namespace plughost
