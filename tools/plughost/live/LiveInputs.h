// Every input of `plughost live`'s chain, each a FrameSource (picture, video, camera or the
// test picture) with the texture the module reads it from: the first link's inputs (the
// command's SOURCEs) and each later link's --input. A first link handed one input reads it at
// the render size (scaled when its size differs, as a host fits a source to its composition);
// every other input, a mixer's and a later link's, keeps its own size, as `render` hands them.
// The GL thread does everything here; the textures need its context from CreateTextures on.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/HostInterface.h"
#include "tools/plughost/live/ScaledInput.h"
#include "tools/plughost/live/SourceTiming.h"
#include "tools/plughost/sources/FrameSource.h"

namespace plughost {

class LiveInputs {
 public:
  // Opens `first` (the first link's inputs, in order) and `further[i]` (link i's --input; entry
  // 0 unused) as sources; `shared` gives each its --size and --camera-format. False with the
  // failing source's one line of reason.
  bool Open(const std::vector<std::string>& first,
            const std::vector<std::vector<std::string>>& further, const SourceRequest& shared,
            std::string* error);
  // No input at all (a source module that starts the chain, with no --input after it).
  bool None() const { return inputs.empty(); }
  // The first link's first source, or null when the first link takes none.
  const FrameSource* FirstSource() const;
  // Makes the textures (the GL context is current): see the top of this file.
  void CreateTextures(std::uint32_t renderWidth, std::uint32_t renderHeight);
  void DestroyTextures();

  // Takes every source's newest frame into its texture; answers the failures not reported
  // before, one line each.
  std::vector<std::string> TakeFrames();
  // Some input has nothing yet (a video or camera starting): there is nothing to draw.
  bool Waiting() const;
  // Some source failed before its first frame: the run cannot draw.
  bool FailedEarly() const;

  // For Chain::Draw.
  const std::vector<const TextureInfo*>& First() const { return firstTextures; }
  const std::vector<std::vector<const TextureInfo*>>& Further() const { return furtherTextures; }

  void SetPaused(bool paused);
  std::uint64_t Dropped() const;
  // "test picture", "camera /dev/video0 + clip.mp4", or "none" without inputs.
  std::string Names() const;
  // The rate a recording is written at: the first source's (30 without one).
  std::string FrameRate() const;
  // Ends every decoder.
  void Stop();
  // SourceTiming's summary, one line per source (named when there are several).
  std::string TimingSummary() const;

 private:
  using Clock = std::chrono::steady_clock;

  struct Input {
    std::unique_ptr<FrameSource> source;
    std::size_t link = 0;  // the link it is handed to
    ScaledInput texture;
    SourceFrame frame;  // the newest frame taken
    SourceTiming timing;
    std::string reportedFailure;
  };

  std::vector<std::unique_ptr<Input>> inputs;  // the first link's first, then link by link
  std::vector<const TextureInfo*> firstTextures;
  std::vector<std::vector<const TextureInfo*>> furtherTextures;
};

}  // namespace plughost
