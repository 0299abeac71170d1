#include "tools/plughost/sources/LinkInputs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "tools/plughost/gl/RendererLimits.h"
#include "tools/plughost/pictures/PictureDecoding.h"
#include "tools/plughost/sources/InputFile.h"

namespace plughost {

namespace {

using Clock = std::chrono::steady_clock;

// Times closer than this are the same time: a clip frame's time, summed over passes, and the
// output frame's time it is due at differ by rounding alone. Half the least step between two
// frames plughost keeps (kVariableStep).
constexpr double kSameTime = kVariableStep / 2;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::size_t FrameBytes(const VideoInfo& info) {
  return static_cast<std::size_t>(info.width) * info.height * 4;
}

}  // namespace

void LoopingClip::Open(const std::string& clipPath, const VideoInfo& probed) {
  path = clipPath;
  info = probed;
  texture.Create(info.width, info.height);
  for (std::vector<std::uint8_t>& buffer : decoded) buffer.resize(FrameBytes(info));
  // Kept until the first pass turns out larger than the budget (a clip need not declare its
  // frame count).
  keeping = FrameBytes(info) <= kClipReplayBudgetBytes;
}

bool LoopingClip::ShowAt(double seconds, std::string* error) {
  if (!ahead && !Fetch(error)) return false;
  // Every frame due by now is passed over but the last, which is shown; its buffer is kept
  // while the next one decodes into the other.
  const std::uint8_t* due = nullptr;
  while (aheadSeconds <= seconds + kSameTime) {
    due = ahead;
    fill ^= 1u;
    if (!Fetch(error)) return false;
  }
  if (due) texture.Upload(due, false);
  return true;
}

bool LoopingClip::Fetch(std::string* error) {
  for (;;) {
    if (replaying && next < kept.size()) {
      ahead = kept[next].data();
      break;
    }
    if (!replaying) {
      bool read = false;
      if (!ReadDecoded(&read, error)) return false;
      if (read) {
        ahead = decoded[fill].data();
        break;
      }
    }
    // The pass ended, and the next starts where it stops on the output's clock. A pass without
    // a frame fails there, so this loop ends.
    if (!EndPass(error)) return false;
  }
  aheadSeconds = passStart + info.FrameTime(next) - info.FrameTime(0);
  ++next;
  return true;
}

// Decodes the pass's next frame into the buffer being filled (starting ffmpeg for a new pass);
// `read` false at the end of the pass.
bool LoopingClip::ReadDecoded(bool* read, std::string* error) {
  const Clock::time_point start = Clock::now();
  if (!decoder) {
    decoder = std::make_unique<DecoderProcess>();
    if (!decoder->Start(path, info, error)) {
      decoder.reset();
      return false;
    }
  }
  std::vector<std::uint8_t>& frame = decoded[fill];
  *read = decoder->ReadFrame(frame.data());
  decodeSeconds += SecondsSince(start);
  if (!*read || !keeping) return true;
  if ((kept.size() + 1) * frame.size() > kClipReplayBudgetBytes) {
    keeping = false;
    kept.clear();
    kept.shrink_to_fit();
  } else {
    kept.push_back(frame);
  }
  return true;
}

bool LoopingClip::EndPass(std::string* error) {
  if (!replaying) {
    std::string reason;
    const bool finished = decoder->Finish(&reason);
    decoder.reset();
    if (!finished) {
      *error = reason;
      return false;
    }
    if (next == 0) {
      *error = "video '" + path + "' has no frames to show";
      return false;
    }
    // While still kept after a whole pass, `kept` holds every frame of it.
    replaying = keeping;
    keeping = false;
  }
  passStart += PassSeconds(next);
  next = 0;
  return true;
}

// How long a pass of `frames` frames lasts: to the next frame the file lists, or through the
// last frame's own duration.
double LoopingClip::PassSeconds(std::size_t frames) const {
  const double first = info.FrameTime(0);
  const double interval = 1.0 / info.framesPerSecond;
  if (frames < info.frameTimes.size()) return info.FrameTime(frames) - first;
  const double last = frames == info.frameTimes.size() ? info.lastFrameSeconds : interval;
  return std::max(info.FrameTime(frames - 1) - first + last, interval);
}

void LoopingClip::Stop() {
  if (!decoder) return;
  decoder->Abort();
  std::string ignored;
  decoder->Finish(&ignored);
  decoder.reset();
}

bool LinkInputs::Open(const Chain& chain, const std::vector<std::string>& firstLinkInputs,
                      const PictureLimits& limits, std::string* error) {
  pictures.clear();
  clips.clear();
  infos.assign(chain.Size(), {});
  for (std::size_t i = 0; i < chain.Size(); ++i) {
    const std::vector<std::string>& paths = i == 0 ? firstLinkInputs : chain.Link(i).furtherInputs;
    for (const std::string& path : paths) {
      const TextureInfo* info = nullptr;
      if (!OpenOne(path, limits, &info, error)) return false;
      infos[i].push_back(info);
    }
  }
  return true;
}

bool LinkInputs::OpenOne(const std::string& path, const PictureLimits& limits,
                         const TextureInfo** info, std::string* error) {
  InputFileStart start;
  std::string reason;
  if (!ReadInputFileStart(path, &start, &reason)) {
    *error = "cannot read input '" + path + "': " + reason;
    return false;
  }
  if (start == InputFileStart::kPicture) {
    Picture picture;
    if (!ReadPicture(path, limits, &picture, error)) return false;
    pictures.push_back(std::make_unique<InputTexture>());
    pictures.back()->Create(picture.width, picture.height);
    pictures.back()->Upload(picture.rgba.data(), true);
    *info = &pictures.back()->Info();
    return true;
  }
  VideoInfo video;
  if (!ProbeVideo(path, &video, error)) return false;
  *error = CheckFramebufferSize("video '" + path + "'", video.width, video.height);
  if (!error->empty()) return false;
  clips.push_back(std::make_unique<LoopingClip>());
  clips.back()->Open(path, video);
  *info = &clips.back()->Info();
  return true;
}

bool LinkInputs::ShowAt(double seconds, std::string* error) {
  for (const std::unique_ptr<LoopingClip>& clip : clips) {
    if (!clip->ShowAt(seconds, error)) return false;
  }
  return true;
}

double LinkInputs::DecodeSeconds() const {
  double seconds = 0.0;
  for (const std::unique_ptr<LoopingClip>& clip : clips) seconds += clip->DecodeSeconds();
  return seconds;
}

}  // namespace plughost
