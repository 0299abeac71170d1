/*
 * Hands frames from the decoder to the GL thread by swapping buffers both ways, so pixels are
 * never copied. One mutex guards every field except `dropped`, and one condition variable serves
 * the decoder's three waits. Once Stop runs, `stopping` stays true and every wait returns false.
 */
#include "tools/plughost/sources/FrameSlot.h"

namespace plughost {

bool FrameSlot::Take(SourceFrame* frame) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!fresh) {
    // Counts the empty request that WaitUntilShown waits for.
    ++requestsSinceTaken;
    wake.notify_all();  // a decoder waiting for its first frame to be shown
    return false;
  }
  // The caller's old buffer stays in the slot for the next Publish to reuse.
  std::swap(*frame, slot);
  fresh = false;
  requestsSinceTaken = 0;
  return true;
}

void FrameSlot::SetPaused(bool pause) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    paused = pause;
  }
  wake.notify_all();
}

std::string FrameSlot::Failure() const {
  std::lock_guard<std::mutex> lock(mutex);
  return failure;
}

void FrameSlot::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
  }
  wake.notify_all();
}

void FrameSlot::Publish(SourceFrame* frame) {
  std::lock_guard<std::mutex> lock(mutex);
  // A frame still fresh is overwritten without ever being taken.
  if (fresh) ++dropped;
  std::swap(*frame, slot);
  fresh = true;
}

bool FrameSlot::WaitUntilShown() {
  std::unique_lock<std::mutex> lock(mutex);
  // After a Publish, one Take swaps the frame out and the next Take finds nothing and sets the
  // count to 1, which releases the decoder.
  wake.wait(lock, [this] { return stopping || (!fresh && requestsSinceTaken > 0); });
  return !stopping;
}

bool FrameSlot::WaitWhilePaused(bool* waited) {
  std::unique_lock<std::mutex> lock(mutex);
  *waited = paused;
  wake.wait(lock, [this] { return stopping || !paused; });
  return !stopping;
}

bool FrameSlot::SleepUntil(std::chrono::steady_clock::time_point when) {
  std::unique_lock<std::mutex> lock(mutex);
  // Only Stop ends this wait early; a notify from SetPaused or Take finds the predicate still
  // false.
  wake.wait_until(lock, when, [this] { return stopping; });
  return !stopping;
}

void FrameSlot::Fail(const std::string& reason) {
  std::lock_guard<std::mutex> lock(mutex);
  failure = reason;
}

bool FrameSlot::Stopping() const {
  std::lock_guard<std::mutex> lock(mutex);
  return stopping;
}

}  // namespace plughost
