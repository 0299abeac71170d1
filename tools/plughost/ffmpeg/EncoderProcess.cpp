#include "tools/plughost/ffmpeg/EncoderProcess.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "client/PathText.h"
#include "tools/plughost/ffmpeg/FfmpegTools.h"
#include "tools/plughost/ffmpeg/MatroskaStream.h"

namespace plughost {

namespace {

std::string LowerExtension(const std::string& path) {
  std::string extension = client::TextOf(client::PathOf(path).extension());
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

// The input's colour tags, carried over to the output.
void AppendColourTags(const VideoInfo& info, std::vector<std::string>* args) {
  const std::pair<const char*, const std::string*> tags[] = {
      {"-colorspace", &info.colorSpace},
      {"-color_range", &info.colorRange},
      {"-color_primaries", &info.colorPrimaries},
      {"-color_trc", &info.colorTransfer}};
  for (const auto& [option, value] : tags) {
    if (!value->empty()) args->insert(args->end(), {option, *value});
  }
}

// Every frame keeps the time it is sent with. -r gives the encoder its nominal rate and the
// last frame's duration; the time base is the rate's own for a constant-rate input.
void AppendFrameTiming(const VideoInfo& info, std::vector<std::string>* args) {
  const std::string rate = info.constantRate
                               ? info.frameRate
                               : "1000000/" + std::to_string(std::max<long long>(
                                                  1, std::llround(info.lastFrameSeconds * 1e6)));
  const std::size_t slash = info.frameRate.find('/');
  const std::string constantBase =
      slash == std::string::npos
          ? "1/" + info.frameRate
          : info.frameRate.substr(slash + 1) + "/" + info.frameRate.substr(0, slash);
  args->insert(args->end(), {"-fps_mode", "passthrough", "-r", rate, "-enc_time_base",
                             info.constantRate ? constantBase : kVariableTimeBase});
}

}  // namespace

bool EncoderProcess::Start(const std::string& outputPath, const std::string& shownName,
                           const std::string& sourcePath, const VideoInfo& info,
                           const std::vector<std::string>& extraOptions, std::string* error) {
  displayName = shownName;
  temporaryPath = outputPath;
  frameBytes = static_cast<std::size_t>(info.width) * info.height * kFfmpegBytesPerPixel;
  const bool userPixelFormat =
      std::find_if(extraOptions.begin(), extraOptions.end(), [](const std::string& option) {
        return option.rfind("-pix_fmt", 0) == 0;
      }) != extraOptions.end();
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
  AppendColourTags(info, &args);
  AppendFrameTiming(info, &args);
  if (DefaultsToH264(extension)) args.insert(args.end(), {"-preset", kH264Preset});
  // The user's own output options come last, so they override the choices above.
  args.insert(args.end(), extraOptions.begin(), extraOptions.end());
  args.push_back(outputPath);
  std::string reason;
  if (!process.Start(args, ChildProcess::Pipe::kToChildInput, &reason, kCodecPriority)) {
    *error = CannotRun(kFfmpeg, reason);
    return false;
  }
  // A failure here means ffmpeg already ended; Finish reports what it said.
  const std::string header = MatroskaStreamHeader(info.width, info.height);
  process.Write(header.data(), header.size());
  return true;
}

EncoderCheck CheckEncoderAccepts(const std::string& outputPath, const VideoInfo& info,
                                 const std::vector<std::string>& extraOptions, std::string* error) {
  // Two frames, since some outputs take one but fail at the second (a single picture file).
  constexpr std::size_t kCheckFrames = 2;
  std::error_code code;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(code);
  const std::string throwaway = client::TextOf(
      folder /
      client::PathOf("plughost-check-" +
                     std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                     client::TextOf(client::PathOf(outputPath).extension())));
  VideoInfo silent = info;
  silent.hasAudio = false;
  EncoderProcess encoder;
  if (!encoder.Start(throwaway, outputPath, "", silent, extraOptions, error)) {
    return EncoderCheck::kCannotRun;
  }
  const std::vector<std::uint8_t> blank(
      static_cast<std::size_t>(info.width) * info.height * kFfmpegBytesPerPixel, 0);
  for (std::size_t frame = 0; frame < kCheckFrames; ++frame) {
    if (!encoder.WriteFrame(blank.data(), silent.FrameTime(frame))) break;
  }
  const bool accepted = encoder.Finish(error);
  std::filesystem::remove(client::PathOf(throwaway), code);
  return accepted ? EncoderCheck::kAccepted : EncoderCheck::kRefused;
}

bool EncoderProcess::WriteFrame(const std::uint8_t* rgba, double seconds) {
  const std::string head = MatroskaFrameHead(seconds, frameBytes);
  return process.Write(head.data(), head.size()) && process.Write(rgba, frameBytes);
}

void EncoderProcess::Abort() {
  process.Kill();
}

bool EncoderProcess::Finish(std::string* error) {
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
