// A video file played at its own frame times and looped, decoded by ffmpeg on a thread of its
// own into a FrameSlot. A clip whose frames fit in kClipReplayBudgetBytes (InputFile.h) is decoded
// once and its later passes are replayed from memory, so that a short loop never waits for an
// ffmpeg to start. A longer clip's every pass is a new ffmpeg, started a second ahead of the end of
// the pass before and finished after it, all on the decoding thread and outside the slot's lock.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/plughost/ffmpeg/Ffmpeg.h"
#include "tools/plughost/sources/FrameSlot.h"
#include "tools/plughost/sources/FrameSource.h"

namespace plughost {

class VideoSource : public SlotFedSource {
 public:
  ~VideoSource() override { Stop(); }

  // Starts decoding `path`, which ProbeVideo described as `info`. False with one line of reason.
  bool Open(const std::string& path, const VideoInfo& info, std::string* error);

  std::string FrameRate() const override { return info.frameRate; }
  void Stop() override;

 private:
  using Clock = std::chrono::steady_clock;
  // Where the decoding thread is in the clip and when its frames are due.
  struct Pacing {
    double passStart = 0.0;       // the source's clock at the start of this pass
    Clock::time_point clockZero;  // when the source's clock read 0 on the wall clock
    bool firstShown = false;
    bool rebase = true;  // set the clock from the next frame (after a pause, at the start)
  };

  void Decode();
  // Plays one pass from the frames kept in memory; false when stopping.
  bool ReplayPass(Pacing* pacing, SourceFrame* frame);
  // Keeps a decoded frame for replay while the clip fits the budget.
  void Keep(const SourceFrame& frame);
  // Finishes the decoder of the only pass decoded; false with the failure set.
  bool EndDecoding(std::size_t framesThisPass);
  // Finishes the decoder of a pass that ended; false with the failure set.
  bool FinishDecoder(std::unique_ptr<DecoderProcess> ended, std::size_t framesThisPass);
  // Moves the source's clock past a pass of `frames` frames.
  void EndPass(Pacing* pacing, std::size_t frames) const;
  // Plays one pass of the clip from `current`; false when stopping or failed.
  bool PlayPass(Pacing* pacing, SourceFrame* frame);
  // Sleeps until the frame's time, publishes it and keeps the clock honest.
  bool ShowAtItsTime(Pacing* pacing, SourceFrame* frame);
  // Starts the decoder of the next pass (outside every lock the GL thread takes).
  void StartNext();
  // Puts the next pass's decoder in place and finishes the one that ended; false with the
  // failure set when the clip cannot go on.
  bool Advance(std::size_t framesThisPass);

  std::string path;
  VideoInfo info;
  double lastTimeInClip = 0.0;  // the clip's last known frame time, from its first
  // The first pass's frames, while keeping them for replay; complete once it ended.
  bool keeping = false;
  bool replayComplete = false;
  std::vector<std::vector<std::uint8_t>> replay;

  // The decoders; the mutex is Stop's and the decoding thread's, never the GL thread's.
  std::mutex decoders;
  bool stopRequested = false;
  std::unique_ptr<DecoderProcess> current;
  std::unique_ptr<DecoderProcess> next;
  std::string nextError;
  std::thread thread;
};

}  // namespace plughost
