// The one-frame slot between a source's decoding thread and the GL thread. The lock is held
// only to swap a buffer or read a flag, so the GL thread never waits longer than a swap; a
// frame replaced before it was taken counts as dropped.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tools/plughost/sources/FrameSource.h"

namespace plughost {

class FrameSlot {
 public:
  // GL thread.
  bool Take(SourceFrame* frame);
  void SetPaused(bool paused);
  std::string Failure() const;
  std::uint64_t Dropped() const { return dropped; }
  // Wakes the decoding thread's waits for good: each returns false from then on.
  void Stop();

  // Decoding thread. Publish swaps `frame` into the slot; `frame` gets the old slot's buffer.
  void Publish(SourceFrame* frame);
  // Waits until the frame in the slot was taken and the GL thread asked for another (it has
  // drawn it); false when stopping.
  bool WaitUntilShown();
  // Waits while paused; `waited` says whether it was paused. False when stopping.
  bool WaitWhilePaused(bool* waited);
  // Sleeps until `when`; false (at once) when stopping.
  bool SleepUntil(std::chrono::steady_clock::time_point when);
  void Fail(const std::string& reason);
  bool Stopping() const;

 private:
  mutable std::mutex mutex;
  std::condition_variable wake;
  SourceFrame slot;
  bool fresh = false;
  std::uint64_t requestsSinceTaken = 0;  // Take calls that found nothing new
  bool paused = false;
  bool stopping = false;
  std::string failure;
  std::atomic<std::uint64_t> dropped{0};
};

// A source whose decoding thread feeds a FrameSlot: what the GL thread asks of it is the
// slot's.
class SlotFedSource : public FrameSource {
 public:
  bool TakeNewest(SourceFrame* frame) override { return slot.Take(frame); }
  std::uint64_t Dropped() const override { return slot.Dropped(); }
  void SetPaused(bool paused) override { slot.SetPaused(paused); }
  std::string Failure() const override { return slot.Failure(); }

 protected:
  FrameSlot slot;
};

}  // namespace plughost
