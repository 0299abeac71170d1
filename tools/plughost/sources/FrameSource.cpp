/*
 * Opens the source a spec names: "test" gives the built-in picture, a camera spec the camera, and
 * anything else a file. The file is tried as a picture first when its first bytes say so, then
 * probed as a video. For a file that is neither, the error carries both readers' reasons. The
 * default frame rate applies unless a source overrides FrameRate.
 */
#include "tools/plughost/sources/FrameSource.h"

#include <filesystem>

#include "client/PathText.h"
#include "tools/plughost/ffmpeg/Ffmpeg.h"
#include "tools/plughost/pictures/Picture.h"
#include "tools/plughost/sources/CameraSource.h"
#include "tools/plughost/sources/InputFile.h"
#include "tools/plughost/sources/StillSource.h"
#include "tools/plughost/sources/VideoSource.h"

namespace plughost {

std::string FrameSource::FrameRate() const {
  return std::to_string(kDefaultFramesPerSecond);
}

namespace {

// A picture file, else a video file; null with the reason when it is neither.
std::unique_ptr<FrameSource> OpenFile(const std::string& path, std::string* error) {
  std::error_code code;
  // Missing paths and folders stop here; a filesystem error goes into `code` and reads as "not a
  // file".
  if (!std::filesystem::is_regular_file(client::PathOf(path), code)) {
    *error =
        "cannot read source '" + path + "': " +
        (std::filesystem::exists(client::PathOf(path), code) ? "it is not a file" : "no such file");
    return nullptr;
  }
  const std::string fileName = client::TextOf(client::PathOf(path).filename());
  InputFileStart start = InputFileStart::kOther;
  std::string ignored;
  // Only kPicture sends the file to the picture reader first; a retired picture or other file goes
  // straight to the video probe.
  ReadInputFileStart(path, &start, &ignored);  // a file that cannot be opened fails both below
  Picture picture;
  std::string pictureError;
  const bool pictureTried = start == InputFileStart::kPicture;
  // A picture that fails to decode still falls through to the video probe, with its reason kept in
  // `pictureError`.
  if (pictureTried && ReadPicture(path, PictureLimits{}, &picture, &pictureError)) {
    auto still = std::make_unique<StillSource>();
    still->OpenPicture(std::move(picture), fileName);
    return still;
  }
  VideoInfo info;
  std::string videoError;
  if (!ProbeVideo(path, &info, &videoError)) {
    // The picture reader's own words on why the file is no picture.
    if (!pictureTried) ReadPicture(path, PictureLimits{}, &picture, &pictureError);
    *error = "source '" + path + "' is neither a picture (" + pictureError + ") nor a video (" +
             videoError + ")";
    return nullptr;
  }
  auto video = std::make_unique<VideoSource>();
  // When the video fails to open, the error set by Open is passed on unchanged.
  if (!video->Open(path, info, error)) return nullptr;
  return video;
}

}  // namespace

std::unique_ptr<FrameSource> OpenSource(const SourceRequest& request, std::string* error) {
  if (request.spec == "test") {
    auto still = std::make_unique<StillSource>();
    // A zero width or height from the request is passed on as it is.
    still->OpenTestPicture(request.width, request.height);
    return still;
  }
  // Checked before any file, so a spec of "camera" or one under /dev/video is never opened as a
  // file.
  if (NamesCamera(request.spec)) {
    auto camera = std::make_unique<CameraSource>();
    if (!camera->Open(request, error)) return nullptr;
    return camera;
  }
  return OpenFile(request.spec, error);
}

}  // namespace plughost
