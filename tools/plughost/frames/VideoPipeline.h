// The frames of `video` through a chain of instances, once the command has worked out what to
// draw (VideoJob) and started everything GL needs.
//
// Four stages run at once, joined by pools of reused frame buffers (FramePool): a reader thread
// pulls the clip's decoded frames from one ffmpeg, this (GL) thread uploads, draws and reads
// back each frame (on a GPU, finishing one frame's read-back while the next is drawn), and a
// writer thread feeds the encoding ffmpeg (FrameWriter). No stage can run more than a few frames
// ahead of another. A source has no clip and no reader: the GL thread makes its frames.
//
// --render-only times the GL thread's part alone: the clip's frames are decoded into memory in
// batches first, then uploaded, drawn and read back exactly as above, with the clock running
// only while the GL thread works (the further clips it decodes itself not counted); nothing is
// encoded or written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/plughost/chain/Chain.h"
#include "tools/plughost/ffmpeg/DecoderProcess.h"
#include "tools/plughost/ffmpeg/FfmpegProbe.h"
#include "tools/plughost/frames/RunProgress.h"
#include "tools/plughost/gl/HostFramebuffer.h"
#include "tools/plughost/gl/InputTexture.h"
#include "tools/plughost/platform/Failure.h"
#include "tools/plughost/sources/LinkInputs.h"

namespace plughost {

struct VideoJob {
  std::string inputPath;   // the clip that drives the clock; empty for a source
  std::string outputPath;  // empty for --render-only without OUTPUT
  // The clip as it decodes, or a source's frames as made here: its frames and their times.
  VideoInfo clip;
  // What the encoder writes: the clip's times, tags and audio at the output's size. For a
  // source frameCount is the number of frames to make.
  VideoInfo output;
  std::vector<std::string> encodeWords;  // --encode, split into words
  float beatsPerMinute = 0.0f;           // the tempo sent with every frame; 0: none
  std::string names;                     // the chain's modules, for the summary line
  bool verbose = false;

  bool HasClip() const { return !inputPath.empty(); }
};

// The GL thread's work on one frame, the same for a real run and --render-only: upload the
// clip's decoded pixels, bring the further inputs to the frame's time, send the frame's ramped
// settings, time and tempo through the chain; the caller then reads the picture back from
// Target().
class FrameRenderer {
 public:
  // `clip` is null for a source; `clock` gives each frame's time; `beatsPerMinute` is the tempo
  // sent with every frame (0: none).
  FrameRenderer(Chain& chain, InputTexture* clip, LinkInputs& further, HostFramebuffer& target,
                const VideoInfo& clock, float beatsPerMinute);

  // `pixels`: the clip's next decoded frame, bottom row first. The caller may reuse them on
  // return.
  void Upload(const std::uint8_t* pixels) { clip->Upload(pixels, false); }
  // Draws the next frame. False with a reason when a further input could not be decoded, or a
  // module refused a setting or the frame.
  bool Draw(std::string* failure);

  HostFramebuffer& Target() { return target; }
  // The frames drawn so far; the time of the last one.
  std::size_t Frames() const { return frames; }
  double LastFrameTime() const { return clock.FrameTime(frames - 1); }
  // What the further clips cost the GL thread in decoding.
  double DecodeSeconds() const { return further.DecodeSeconds(); }
  // The last failure was a module's, whose log says more.
  bool ModuleFailed() const { return moduleFailed; }

 private:
  Chain& chain;
  InputTexture* clip;
  LinkInputs& further;
  HostFramebuffer& target;
  const VideoInfo& clock;
  const float beatsPerMinute;
  std::vector<const TextureInfo*> firstInputs;  // the clip, then the first link's others
  std::size_t frames = 0;
  bool moduleFailed = false;
};

// What a run has to say besides a failure, for the command to print in this order.
struct VideoRunReport {
  std::string timeLine;  // --verbose: where the time of each frame went (standard error)
  std::string summary;   // what was drawn or written, and how fast (standard output)
};

// --render-only: draws every frame of the job (decoded by `decoder`, null for a source) against
// the clock; the summary gives the rate. False with the failure, which for a damaged clip
// follows the summary.
bool RenderOnly(FrameRenderer& renderer, DecoderProcess* decoder, const VideoJob& job,
                VideoRunReport* report, Failure* failure);

// A real run: decode, draw and encode every frame, then put OUTPUT in place. The clock runs
// from starting the decoder to the encoder's last byte on disk; `progress` makes the display
// once the run starts. False with the failure, which for a damaged clip follows the summary.
bool EndToEnd(FrameRenderer& renderer, const VideoJob& job, const RunProgressMaker& progress,
              VideoRunReport* report, Failure* failure);

}  // namespace plughost
