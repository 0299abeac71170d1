#include "tools/plughost/sources/StillInputs.h"

#include <filesystem>

#include "client/PathText.h"
#include "tools/plughost/ffmpeg/DecoderProcess.h"
#include "tools/plughost/ffmpeg/FfmpegProbe.h"
#include "tools/plughost/pictures/PictureDecoding.h"
#include "tools/plughost/sources/InputFile.h"

namespace plughost {

namespace {

// True when the file starts as a PNG or JPEG file does, or as a picture format plughost reads
// no more, or cannot be looked into (a folder, a missing file): ReadPicture then says what it
// is. Anything else is for ffmpeg.
bool ReadAsPicture(const std::string& path) {
  std::error_code ignored;
  if (std::filesystem::is_directory(client::PathOf(path), ignored)) return true;
  InputFileStart start;
  std::string reason;
  return !ReadInputFileStart(path, &start, &reason) || start != InputFileStart::kOther;
}

// The probe's reason without its own "cannot read video 'PATH': ", which ReadStill words as an
// input's.
std::string ProbeReason(const std::string& path, const std::string& error) {
  const std::string prefix = "cannot read video '" + path + "': ";
  return error.rfind(prefix, 0) == 0 ? error.substr(prefix.size()) : error;
}

// The clip's first frame, top row first.
bool ReadFirstFrame(const std::string& path, const VideoInfo& info, Picture* picture,
                    std::string* reason) {
  Picture frame;
  frame.width = info.width;
  frame.height = info.height;
  frame.rgba.resize(static_cast<std::size_t>(info.width) * info.height * 4);
  DecoderProcess decoder;
  if (!decoder.Start(path, info, reason)) return false;
  const bool read = decoder.ReadFrame(frame.rgba.data());
  // The rest of the clip is not wanted: ffmpeg is stopped rather than waited for.
  if (read) decoder.Abort();
  std::string failure;
  if (!decoder.Finish(&failure)) {
    *reason = failure;
    return false;
  }
  if (!read) {
    *reason = "the video has no frames";
    return false;
  }
  FlipRows(frame.rgba.data(), frame.width, frame.height);  // the decoder's rows are GL's
  *picture = std::move(frame);
  return true;
}

}  // namespace

bool ReadStill(const std::string& path, const PictureLimits& limits, Picture* picture,
               std::string* error) {
  if (ReadAsPicture(path)) return ReadPicture(path, limits, picture, error);
  const std::string prefix = "cannot read input '" + path + "': ";
  VideoInfo info;
  std::string reason;
  if (!ProbeVideo(path, &info, &reason)) {
    *error = prefix + "not a PNG or JPEG picture, nor a video ffmpeg reads (" +
             ProbeReason(path, reason) + ")";
    return false;
  }
  const std::string tooLarge = SizeRefusal("the video", info.width, info.height, limits);
  if (!tooLarge.empty()) {
    *error = prefix + tooLarge;
    return false;
  }
  if (!ReadFirstFrame(path, info, picture, &reason)) {
    *error = prefix + ProbeReason(path, reason);
    return false;
  }
  return true;
}

bool StillInputs::Load(const Chain& chain, const PictureLimits& limits, std::string* error) {
  textures.clear();
  infos.assign(chain.Size(), {});
  for (std::size_t i = 1; i < chain.Size(); ++i) {
    for (const std::string& input : chain.Link(i).furtherInputs) {
      Picture picture;
      if (!ReadStill(input, limits, &picture, error)) return false;
      textures.push_back(std::make_unique<InputTexture>());
      textures.back()->Create(picture.width, picture.height);
      textures.back()->Upload(picture.rgba.data(), true);
      infos[i].push_back(&textures.back()->Info());
    }
  }
  return true;
}

}  // namespace plughost
