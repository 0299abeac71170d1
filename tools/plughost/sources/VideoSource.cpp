#include "tools/plughost/sources/VideoSource.h"

#include <filesystem>

#include "client/PathText.h"
#include "tools/plughost/sources/InputFile.h"

namespace plughost {

namespace {

// The next pass's ffmpeg starts this long before the end of a pass: its start and its first
// frame fit in that on a busy machine, and a second of a clip costs a decoder little.
constexpr double kNextPassLeadSeconds = 1.0;

std::chrono::steady_clock::duration Span(double seconds) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(seconds));
}

}  // namespace

bool VideoSource::Open(const std::string& file, const VideoInfo& probed, std::string* error) {
  path = file;
  info = probed;
  info.hasAudio = false;
  width = info.width;
  height = info.height;
  name = client::TextOf(client::PathOf(path).filename());
  if (!info.frameTimes.empty()) lastTimeInClip = info.frameTimes.back() - info.frameTimes.front();
  const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 4;
  keeping = info.frameCount > 0 && frameBytes > 0 &&
            info.frameCount <= kClipReplayBudgetBytes / frameBytes;
  current = std::make_unique<DecoderProcess>();
  if (!current->Start(path, info, error)) return false;
  thread = std::thread([this] { Decode(); });
  return true;
}

void VideoSource::Stop() {
  {
    std::lock_guard<std::mutex> lock(decoders);
    stopRequested = true;
    if (current) current->Abort();
    if (next) next->Abort();
  }
  slot.Stop();
  if (thread.joinable()) thread.join();
  std::string ignored;
  for (std::unique_ptr<DecoderProcess>* decoder : {&current, &next}) {
    if (*decoder) (*decoder)->Finish(&ignored);
    decoder->reset();
  }
}

void VideoSource::Decode() {
  Pacing pacing;
  SourceFrame frame;
  while (PlayPass(&pacing, &frame)) {
  }
}

bool VideoSource::PlayPass(Pacing* pacing, SourceFrame* frame) {
  if (replayComplete) return ReplayPass(pacing, frame);
  const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 4;
  const double first = info.FrameTime(0);
  std::size_t index = 0;
  while (true) {
    bool waited = false;
    if (!slot.WaitWhilePaused(&waited)) return false;
    if (waited) pacing->rebase = true;
    const double inClip = info.FrameTime(index) - first;
    if (!keeping && !next && nextError.empty() && inClip >= lastTimeInClip - kNextPassLeadSeconds) {
      StartNext();
    }
    frame->rgba.resize(frameBytes);
    if (!current->ReadFrame(frame->rgba.data())) break;
    frame->seconds = pacing->passStart + inClip;
    frame->topRowFirst = false;
    if (keeping) Keep(*frame);
    if (!ShowAtItsTime(pacing, frame)) return false;
    ++index;
  }
  if (keeping ? !EndDecoding(index) : !Advance(index)) return false;
  EndPass(pacing, index);
  return true;
}

bool VideoSource::ReplayPass(Pacing* pacing, SourceFrame* frame) {
  const double first = info.FrameTime(0);
  for (std::size_t index = 0; index < replay.size(); ++index) {
    bool waited = false;
    if (!slot.WaitWhilePaused(&waited)) return false;
    if (waited) pacing->rebase = true;
    frame->rgba = replay[index];
    frame->seconds = pacing->passStart + info.FrameTime(index) - first;
    frame->topRowFirst = false;
    if (!ShowAtItsTime(pacing, frame)) return false;
  }
  EndPass(pacing, replay.size());
  return true;
}

void VideoSource::Keep(const SourceFrame& frame) {
  if ((replay.size() + 1) * frame.rgba.size() > kClipReplayBudgetBytes) {
    // More frames than the clip declared: passes are decoded afresh after all.
    keeping = false;
    replay.clear();
    replay.shrink_to_fit();
    return;
  }
  replay.push_back(frame.rgba);
}

bool VideoSource::EndDecoding(std::size_t framesThisPass) {
  std::unique_ptr<DecoderProcess> ended;
  {
    std::lock_guard<std::mutex> lock(decoders);
    if (stopRequested) return false;
    ended = std::move(current);
  }
  replayComplete = FinishDecoder(std::move(ended), framesThisPass);
  return replayComplete;
}

bool VideoSource::FinishDecoder(std::unique_ptr<DecoderProcess> ended, std::size_t framesThisPass) {
  std::string reason;
  const bool finished = ended->Finish(&reason);
  if (finished && framesThisPass > 0) return true;
  slot.Fail(finished ? "video '" + path + "' has no frames to show" : reason);
  return false;
}

// The pass lasts until its last frame's time is over; the next pass follows on the clock.
void VideoSource::EndPass(Pacing* pacing, std::size_t frames) const {
  const double lastFrameSeconds =
      frames <= info.frameTimes.size() ? info.lastFrameSeconds : 1.0 / info.framesPerSecond;
  pacing->passStart += info.FrameTime(frames - 1) - info.FrameTime(0) + lastFrameSeconds;
}

bool VideoSource::ShowAtItsTime(Pacing* pacing, SourceFrame* frame) {
  const double seconds = frame->seconds;
  if (pacing->rebase) {
    pacing->clockZero = Clock::now() - Span(seconds);
    pacing->rebase = false;
  }
  const Clock::time_point due = pacing->clockZero + Span(seconds);
  if (!slot.SleepUntil(due)) return false;
  slot.Publish(frame);
  if (!pacing->firstShown) {
    // The clip's clock starts once the window has drawn its first frame and asks for the
    // next: the frames after it would otherwise be played, and dropped, while the window
    // opens and the module draws its first (slow) frame.
    if (!slot.WaitUntilShown()) return false;
    pacing->firstShown = true;
    pacing->clockZero = Clock::now() - Span(seconds);
    return true;
  }
  // Behind by more than a frame (the machine paused us): count afresh from this frame.
  const Clock::time_point now = Clock::now();
  if (now > due + Span(1.0 / info.framesPerSecond)) pacing->clockZero = now - Span(seconds);
  return true;
}

void VideoSource::StartNext() {
  auto decoder = std::make_unique<DecoderProcess>();
  std::string error;
  const bool started = decoder->Start(path, info, &error);
  std::lock_guard<std::mutex> lock(decoders);
  if (!started) {
    nextError = error;
    return;
  }
  if (stopRequested) decoder->Abort();
  next = std::move(decoder);
}

bool VideoSource::Advance(std::size_t framesThisPass) {
  // A clip with fewer frames than it declared ends before the next pass was started.
  if (!next && nextError.empty() && framesThisPass > 0) StartNext();
  std::unique_ptr<DecoderProcess> ended;
  {
    std::lock_guard<std::mutex> lock(decoders);
    if (stopRequested) return false;
    ended = std::move(current);
    current = std::move(next);
  }
  if (!FinishDecoder(std::move(ended), framesThisPass)) return false;
  if (!current) {
    slot.Fail(nextError);
    return false;
  }
  return true;
}

}  // namespace plughost
