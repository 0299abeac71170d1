// The inputs of `video`'s links besides the clip that drives its clock: a mixer's inputs after
// its first, and the --input of later links. Each is a still picture or a video clip, in a
// texture of its own size:
//   - a file that starts as a PNG or JPEG file does is a picture, read as `render` reads it
//     (EXIF orientation, transparency over black) and shown on every frame;
//   - any other file is a clip for ffmpeg (a GIF included): for each output frame it shows the
//     clip frame a player shows at that time, from the start again once the clip ends, so a
//     shorter clip loops and a longer one is cut where the output ends.
// Clips are decoded on the GL thread, one frame as it falls due, by an ffmpeg started on the
// first frame and again for each pass; a clip whose frames fit in kClipReplayBudgetBytes
// (InputFile.h) is decoded once and its later passes are shown from memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/HostInterface.h"
#include "tools/plughost/chain/Chain.h"
#include "tools/plughost/ffmpeg/DecoderProcess.h"
#include "tools/plughost/ffmpeg/FfmpegProbe.h"
#include "tools/plughost/gl/InputTexture.h"
#include "tools/plughost/pictures/Picture.h"

namespace plughost {

// A video clip looped on the output's clock. Needs the GL context throughout.
class LoopingClip {
 public:
  LoopingClip() = default;
  ~LoopingClip() { Stop(); }
  LoopingClip(const LoopingClip&) = delete;
  LoopingClip& operator=(const LoopingClip&) = delete;

  // Once, on a new clip: `info` is what ProbeVideo said of `path`. Makes the texture; decoding
  // starts with ShowAt.
  void Open(const std::string& path, const VideoInfo& info);
  // Shows in the texture the clip frame due at `seconds` on the output's clock (0 is the clip's
  // first frame), decoding forward to it; never goes back. False with one line of reason when
  // ffmpeg fails or the clip has no frames.
  bool ShowAt(double seconds, std::string* error);
  // Ends a running ffmpeg.
  void Stop();

  const TextureInfo& Info() const { return texture.Info(); }
  // Seconds spent starting ffmpeg and waiting for its frames.
  double DecodeSeconds() const { return decodeSeconds; }

 private:
  // Makes the next frame of the pass `ahead`, with its time; at the end of a pass starts the
  // next one.
  bool Fetch(std::string* error);
  bool ReadDecoded(bool* read, std::string* error);
  // After the last frame of a pass: checks the decoder's end and starts the next pass.
  bool EndPass(std::string* error);
  double PassSeconds(std::size_t frames) const;

  std::string path;
  VideoInfo info;
  InputTexture texture;
  std::unique_ptr<DecoderProcess> decoder;
  std::vector<std::uint8_t> decoded[2];         // the frame shown next and the one due, alternately
  unsigned fill = 0;                            // the buffer the next decoded frame goes into
  std::vector<std::vector<std::uint8_t>> kept;  // the first pass, while it fits
  bool keeping = false;
  bool replaying = false;               // passes come from `kept`
  const std::uint8_t* ahead = nullptr;  // the next frame, not yet due
  double aheadSeconds = 0.0;            // when it is due on the output's clock
  std::size_t next = 0;                 // its index in the pass
  double passStart = 0.0;               // the output's time of this pass's first frame
  double decodeSeconds = 0.0;
};

class LinkInputs {
 public:
  // Opens `firstLinkInputs` (the first link's inputs after the clip) and every later link's
  // --input: reads the pictures within `limits` and probes the clips. False with one line of
  // reason. Needs the GL context.
  bool Open(const Chain& chain, const std::vector<std::string>& firstLinkInputs,
            const PictureLimits& limits, std::string* error);
  // Brings every clip to `seconds`; false with one line of reason.
  bool ShowAt(double seconds, std::string* error);
  // Entry i holds link i's inputs after its first (for Chain::Draw and the first link's
  // inputs after the clip).
  const std::vector<std::vector<const TextureInfo*>>& Further() const { return infos; }
  double DecodeSeconds() const;

 private:
  bool OpenOne(const std::string& path, const PictureLimits& limits, const TextureInfo** info,
               std::string* error);

  std::vector<std::unique_ptr<InputTexture>> pictures;
  std::vector<std::unique_ptr<LoopingClip>> clips;
  std::vector<std::vector<const TextureInfo*>> infos;
};

}  // namespace plughost
