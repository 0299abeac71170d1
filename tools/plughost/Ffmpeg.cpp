#include "tools/plughost/Ffmpeg.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "tools/plughost/PictureDecoding.h"

namespace plughost {

namespace {

constexpr const char* kFfmpeg = "ffmpeg";
constexpr const char* kFfprobe = "ffprobe";
constexpr int kBytesPerPixel = 4;

std::string NotFound(const char* program) {
  return std::string(program) + " not found: install ffmpeg (" + program + " must be on the PATH)";
}

// What a tool said on its error output, on one line: its last few lines, joined.
std::string Reason(const std::string& text, const std::string& replace = "",
                   const std::string& with = "") {
  constexpr std::size_t kLines = 3;
  std::vector<std::string> kept;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty()) continue;
    // "[NULL @ 0x55d0...] Unable to ..." : the bracketed part names ffmpeg's internals.
    if (line[0] == '[' && line.find(" @ 0x") != std::string::npos) {
      const std::size_t close = line.find("] ");
      if (close != std::string::npos) line.erase(0, close + 2);
    }
    if (!replace.empty()) {
      for (std::size_t at = line.find(replace); at != std::string::npos;
           at = line.find(replace, at + with.size())) {
        line.replace(at, replace.size(), with);
      }
    }
    kept.push_back(line);
  }
  if (kept.empty()) return "no message";
  std::string reason;
  for (std::size_t i = kept.size() > kLines ? kept.size() - kLines : 0; i < kept.size(); ++i) {
    if (!reason.empty()) reason += "; ";
    reason += kept[i];
  }
  return reason;
}

double RateOf(const std::string& rational) {
  const std::size_t slash = rational.find('/');
  const double numerator = std::atof(rational.substr(0, slash).c_str());
  const double denominator =
      slash == std::string::npos ? 1.0 : std::atof(rational.substr(slash + 1).c_str());
  return denominator > 0.0 ? numerator / denominator : 0.0;
}

std::string LowerExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

bool ContainerTakesAudio(const std::string& extension) {
  static const char* const kSilent[] = {".gif",  ".apng", ".webp", ".png",  ".jpg",
                                        ".jpeg", ".bmp",  ".tif",  ".tiff", ".y4m"};
  for (const char* silent : kSilent) {
    if (extension == silent) return false;
  }
  return true;
}

// Containers whose usual codecs want 4:2:0 for players to cope; only for even sizes.
bool WantsYuv420(const std::string& extension) {
  static const char* const kVideo[] = {".mp4", ".m4v", ".mov", ".mkv", ".webm", ".avi"};
  for (const char* video : kVideo) {
    if (extension == video) return true;
  }
  return false;
}

// Containers whose default video codec is H.264 (libx264): its default preset spends more
// time per frame than a plugin on a software renderer, so a faster one keeps the encoder
// from being the slowest stage; quality stays at x264's default constant rate factor.
bool DefaultsToH264(const std::string& extension) {
  static const char* const kH264[] = {".mp4", ".m4v", ".mov", ".mkv"};
  for (const char* h264 : kH264) {
    if (extension == h264) return true;
  }
  return false;
}
constexpr const char* kH264Preset = "veryfast";

// The decoding and encoding ffmpegs run below plughost: they have frames queued to spare, while
// the GL thread's upload, draw and read-back form one serial chain whose every stall is lost
// time. With a one-thread software renderer this lifts a 1280x720 H.264 run by about a fifth
// (docs/PERFORMANCE.md).
constexpr ChildProcess::Priority kCodecPriority = ChildProcess::Priority::kBelowThisProcess;

// The scale filter's name for a stream's colour matrix, or "" when it has none of its own.
std::string MatrixFilterName(const std::string& colorSpace) {
  if (colorSpace == "bt709" || colorSpace == "fcc" || colorSpace == "smpte170m" ||
      colorSpace == "smpte240m") {
    return colorSpace;
  }
  if (colorSpace == "bt470bg") return "bt470";
  if (colorSpace == "bt2020nc" || colorSpace == "bt2020c") return "bt2020";
  return "";
}

// A tag value worth carrying over: present and meaningful.
std::string KnownTag(const std::string& value) {
  return value.empty() || value == "unknown" || value == "reserved" || value == "unspecified"
             ? std::string()
             : value;
}

// The scale filter's options for converting with the stream's matrix and range, on the side
// given ("in" for the decoder, "out" for the encoder); "" when the stream is untagged.
std::string ColourConversion(const VideoInfo& info, const char* side) {
  std::string options;
  const std::string matrix = MatrixFilterName(info.colorSpace);
  if (!matrix.empty()) options += std::string(side) + "_color_matrix=" + matrix;
  if (info.colorRange == "tv" || info.colorRange == "pc") {
    options += (options.empty() ? "" : ":") + std::string(side) + "_range=" + info.colorRange;
  }
  return options.empty() ? "" : "scale=" + options;
}

// The encoder's time base for a variable-rate input: fine enough for any frame, and coarse
// enough for MPEG-4 Visual, whose time base may not exceed 65535 steps a second.
constexpr double kVariableStep = 1e-4;
constexpr const char* kVariableTimeBase = "1/10000";

// The encoder's input: a Matroska stream of raw RGBA frames, each in a cluster of its own that
// carries the frame's time in microseconds. Sizes are written as eight-byte EBML numbers, so
// every header has one length whatever it holds.
constexpr std::uint64_t kMatroskaUnknownSize = 0x00FFFFFFFFFFFFFFull;  // all ones
constexpr std::uint64_t kTimestampScaleNanoseconds = 1000;

void AppendId(std::string* out, std::uint32_t id) {
  bool started = false;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto byte = static_cast<char>((id >> shift) & 0xFF);
    if (byte || started) {
      out->push_back(byte);
      started = true;
    }
  }
}

void AppendSize(std::string* out, std::uint64_t size) {
  out->push_back(0x01);
  for (int shift = 48; shift >= 0; shift -= 8) out->push_back(static_cast<char>(size >> shift));
}

void AppendElement(std::string* out, std::uint32_t id, const std::string& data) {
  AppendId(out, id);
  AppendSize(out, data.size());
  *out += data;
}

std::string Unsigned(std::uint64_t value) {
  std::string bytes(8, '\0');
  for (int i = 7; i >= 0; --i, value >>= 8) bytes[static_cast<std::size_t>(i)] = char(value);
  return bytes;
}

std::string MatroskaHeader(std::uint32_t width, std::uint32_t height) {
  std::string ebml, header, info, video, track, tracks;
  AppendElement(&ebml, 0x4282, "matroska");   // DocType
  AppendElement(&ebml, 0x4287, Unsigned(4));  // DocTypeVersion
  AppendElement(&ebml, 0x4285, Unsigned(2));  // DocTypeReadVersion
  AppendElement(&header, 0x1A45DFA3, ebml);
  AppendId(&header, 0x18538067);  // Segment, of unknown size: it ends with the stream
  AppendSize(&header, kMatroskaUnknownSize);
  AppendElement(&info, 0x2AD7B1, Unsigned(kTimestampScaleNanoseconds));
  AppendElement(&header, 0x1549A966, info);
  AppendElement(&video, 0xB0, Unsigned(width));
  AppendElement(&video, 0xBA, Unsigned(height));
  AppendElement(&video, 0x2EB524, "RGBA");     // ColourSpace: the pixels' fourcc
  AppendElement(&track, 0xD7, Unsigned(1));    // TrackNumber
  AppendElement(&track, 0x73C5, Unsigned(1));  // TrackUID
  AppendElement(&track, 0x83, Unsigned(1));    // TrackType: video
  AppendElement(&track, 0x86, "V_UNCOMPRESSED");
  AppendElement(&track, 0xE0, video);
  AppendElement(&tracks, 0xAE, track);
  AppendElement(&header, 0x1654AE6B, tracks);
  return header;
}

// Everything of a frame's cluster before its pixels.
std::string MatroskaFrameHead(std::uint64_t microseconds, std::size_t frameBytes) {
  std::string timestamp, head;
  AppendElement(&timestamp, 0xE7, Unsigned(microseconds));
  const std::string blockHead = {'\x81', '\0', '\0', '\x80'};  // track 1, +0, key frame
  std::string block;
  AppendId(&block, 0xA3);  // SimpleBlock
  AppendSize(&block, blockHead.size() + frameBytes);
  block += blockHead;
  AppendId(&head, 0x1F43B675);  // Cluster
  AppendSize(&head, timestamp.size() + block.size() + frameBytes);
  return head + timestamp + block;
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
  for (std::string line; std::getline(lines, line);) {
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
  for (std::string line; std::getline(lines, line);) {
    std::string time, duration, flags;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '|');) {
      const std::size_t equals = field.find('=');
      if (equals == std::string::npos) continue;
      const std::string key = field.substr(0, equals), value = field.substr(equals + 1);
      if (key == "pts_time") time = value;
      if (key == "duration_time") duration = value;
      if (key == "flags") flags = value;
    }
    if (flags.size() > 1 && flags[1] == 'D') {
      ++discarded;
      continue;
    }
    if (time.empty() || time == "N/A") return;
    packets.emplace_back(std::atof(time.c_str()), Seconds(duration));
  }
  if (packets.empty()) return;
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

bool SplitOptions(const std::string& text, std::vector<std::string>* words, std::string* error) {
  words->clear();
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote == '\'') {
      if (c == '\'')
        quote = 0;
      else
        word += c;
    } else if (quote == '"') {
      if (c == '"') {
        quote = 0;
      } else if (c == '\\' && i + 1 < text.size() &&
                 std::string("\"\\$`").find(text[i + 1]) != std::string::npos) {
        word += text[++i];
      } else {
        word += c;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
      inWord = true;
    } else if (c == '\\') {
      if (i + 1 == text.size()) {
        *error = "'" + text + "' ends with a lone backslash";
        return false;
      }
      word += text[++i];
      inWord = true;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      if (inWord) words->push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quote) {
    *error = "'" + text + "' opens a " + (quote == '"' ? "double" : "single") +
             " quote that is never closed";
    return false;
  }
  if (inWord) words->push_back(word);
  return true;
}

bool ProbeVideo(const std::string& path, VideoInfo* info, std::string* error) {
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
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
    *error = startError == "not found" ? NotFound(kFfprobe) : "cannot run ffprobe: " + startError;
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
    info->width =
        static_cast<std::uint32_t>(std::strtoul(section.Get("width").c_str(), nullptr, 10));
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

bool VideoDecoder::Start(const std::string& source, const VideoInfo& info, std::string* error) {
  path = source;
  frameBytes = static_cast<std::size_t>(info.width) * info.height * kBytesPerPixel;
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
    *error = reason == "not found" ? NotFound(kFfmpeg) : "cannot run ffmpeg: " + reason;
    return false;
  }
  return true;
}

bool VideoDecoder::ReadFrame(std::uint8_t* rgba) {
  if (process.Read(rgba, frameBytes) != frameBytes) return false;
  // A frame with transparency (qtrle, PNG, ProRes 4444) is made opaque as a
  // picture is, so that render, video and live hand a module the same pixels.
  CompositeOverBlack(rgba, frameBytes / kBytesPerPixel);
  return true;
}

void VideoDecoder::Abort() {
  aborted = true;
  process.Kill();
}

bool VideoDecoder::Finish(std::string* error) {
  process.ClosePipe();
  const int status = process.Wait();
  if (status != 0 && !aborted) {
    *error = "ffmpeg could not decode '" + path + "': " + Reason(process.ErrorOutput());
    return false;
  }
  return true;
}

std::string VideoDecoder::Complaint() const {
  const std::string said = process.ErrorOutput();
  return said.find_first_not_of(" \r\n\t") == std::string::npos ? "" : Reason(said);
}

bool VideoEncoder::Start(const std::string& outputPath, const std::string& shownName,
                         const std::string& sourcePath, const VideoInfo& info,
                         const std::string& encodeOptions, std::string* error) {
  displayName = shownName;
  temporaryPath = outputPath;
  frameBytes = static_cast<std::size_t>(info.width) * info.height * kBytesPerPixel;
  std::vector<std::string> userOptions;
  if (!SplitOptions(encodeOptions, &userOptions, error)) {
    *error = "--encode: " + *error;
    return false;
  }
  const bool userPixelFormat =
      std::find_if(userOptions.begin(), userOptions.end(), [](const std::string& option) {
        return option.rfind("-pix_fmt", 0) == 0;
      }) != userOptions.end();
  const std::string extension = LowerExtension(shownName);
  std::vector<std::string> args = {kFfmpeg, "-hide_banner", "-nostdin", "-v", "error",
                                   "-y",    "-f",           "matroska", "-i", "pipe:0"};
  const bool withAudio = info.hasAudio && ContainerTakesAudio(extension);
  if (withAudio) {
    args.insert(args.end(), {"-i", sourcePath});
  }
  args.insert(args.end(), {"-map", "0:v:0"});
  if (withAudio) args.insert(args.end(), {"-map", "1:a"});
  std::string filters = "vflip";
  const bool yuv420 = WantsYuv420(extension) && !userPixelFormat;
  if (yuv420 && (info.width % 2 || info.height % 2)) {
    // 4:2:0 needs an even size: an odd width or height gains one column on the right or one
    // row at the bottom, a copy of its neighbour, so no pixel of the picture is lost.
    filters += ",pad=ceil(iw/2)*2:ceil(ih/2)*2,format=gbrap,fillborders=right=" +
               std::to_string(info.width % 2) + ":bottom=" + std::to_string(info.height % 2) +
               ":mode=smear";
  }
  const std::string conversion = ColourConversion(info, "out");
  if (!conversion.empty()) filters += "," + conversion;
  args.insert(args.end(), {"-vf", filters});
  if (yuv420) args.insert(args.end(), {"-pix_fmt", "yuv420p"});
  const std::pair<const char*, const std::string*> tags[] = {
      {"-colorspace", &info.colorSpace},
      {"-color_range", &info.colorRange},
      {"-color_primaries", &info.colorPrimaries},
      {"-color_trc", &info.colorTransfer}};
  for (const auto& [option, value] : tags) {
    if (!value->empty()) args.insert(args.end(), {option, *value});
  }
  // Every frame keeps the time it is sent with. -r gives the encoder its nominal rate and
  // the last frame's duration; the time base is the rate's own for a constant-rate input.
  const std::string rate = info.constantRate
                               ? info.frameRate
                               : "1000000/" + std::to_string(std::max<long long>(
                                                  1, std::llround(info.lastFrameSeconds * 1e6)));
  const std::size_t slash = info.frameRate.find('/');
  const std::string constantBase =
      slash == std::string::npos
          ? "1/" + info.frameRate
          : info.frameRate.substr(slash + 1) + "/" + info.frameRate.substr(0, slash);
  args.insert(args.end(), {"-fps_mode", "passthrough", "-r", rate, "-enc_time_base",
                           info.constantRate ? constantBase : kVariableTimeBase});
  if (DefaultsToH264(extension)) args.insert(args.end(), {"-preset", kH264Preset});
  // The user's own output options come last, so they override the choices above.
  args.insert(args.end(), userOptions.begin(), userOptions.end());
  args.push_back(outputPath);
  std::string reason;
  if (!process.Start(args, ChildProcess::Pipe::kToChildInput, &reason, kCodecPriority)) {
    *error = reason == "not found" ? NotFound(kFfmpeg) : "cannot run ffmpeg: " + reason;
    return false;
  }
  // A failure here means ffmpeg already ended; Finish reports what it said.
  const std::string header = MatroskaHeader(info.width, info.height);
  process.Write(header.data(), header.size());
  return true;
}

EncoderCheck CheckEncoderAccepts(const std::string& outputPath, const VideoInfo& info,
                                 const std::string& encodeOptions, std::string* error) {
  // Two frames, since some outputs take one but fail at the second (a single picture file).
  constexpr std::size_t kCheckFrames = 2;
  std::error_code code;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(code);
  const std::string throwaway =
      (folder / ("plughost-check-" +
                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                 std::filesystem::path(outputPath).extension().string()))
          .string();
  VideoInfo silent = info;
  silent.hasAudio = false;
  VideoEncoder encoder;
  if (!encoder.Start(throwaway, outputPath, "", silent, encodeOptions, error)) {
    return EncoderCheck::kCannotRun;
  }
  const std::vector<std::uint8_t> blank(
      static_cast<std::size_t>(info.width) * info.height * kBytesPerPixel, 0);
  for (std::size_t frame = 0; frame < kCheckFrames; ++frame) {
    if (!encoder.WriteFrame(blank.data(), silent.FrameTime(frame))) break;
  }
  const bool accepted = encoder.Finish(error);
  std::filesystem::remove(throwaway, code);
  return accepted ? EncoderCheck::kAccepted : EncoderCheck::kRefused;
}

bool VideoEncoder::WriteFrame(const std::uint8_t* rgba, double seconds) {
  const auto microseconds = static_cast<std::uint64_t>(std::llround(std::max(0.0, seconds) * 1e6));
  const std::string head = MatroskaFrameHead(microseconds, frameBytes);
  return process.Write(head.data(), head.size()) && process.Write(rgba, frameBytes);
}

void VideoEncoder::Abort() {
  process.Kill();
}

bool VideoEncoder::Finish(std::string* error) {
  process.ClosePipe();
  const int status = process.Wait();
  if (status != 0) {
    *error = "ffmpeg could not encode '" + displayName +
             "': " + Reason(process.ErrorOutput(), temporaryPath, displayName);
    return false;
  }
  return true;
}

}  // namespace plughost
