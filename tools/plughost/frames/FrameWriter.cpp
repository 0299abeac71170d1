/*
 * Carries drawn frames from the GL thread to the encoder. Capture starts read-backs, and
 * HandOldest finishes the oldest into a pool buffer and queues it with its time. The writer thread
 * writes the queued frames in order, and a pixel-less frame from Repeat sends the last pixels
 * again. A failed write closes the pool, so the GL thread's waits return false.
 */
#include "tools/plughost/frames/FrameWriter.h"

namespace plughost {

namespace {

// Besides the queued frames: one the GL thread fills, one the writer writes and the last one
// written, held for Repeat.
constexpr std::size_t kBuffersOutsideQueue = 3;

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

FrameWriter::FrameWriter(EncoderProcess& encoder, std::size_t frameBytes, std::size_t queuedFrames)
    : encoder(encoder), pool(frameBytes, queuedFrames + kBuffersOutsideQueue, queuedFrames) {
  // Started last, once the pool exists, because WriteAll uses the pool at once.
  writer = std::thread([this] { WriteAll(); });
}

void FrameWriter::WriteAll() {
  Frame frame;
  Frame last;
  while (pool.Take(&frame)) {
    // A frame without pixels asks for the last one again.
    const bool repeat = frame.rgba.empty();
    const Frame& shown = repeat ? last : frame;
    if (shown.rgba.empty()) continue;
    if (!encoder.WriteFrame(shown.rgba.data(), frame.seconds)) {
      writeFailed = true;
      pool.Close();  // unblocks the GL thread
      return;
    }
    if (repeat) continue;
    // The previous buffer goes back only when a new frame replaces it, since Repeat still needs
    // the last one.
    if (!last.rgba.empty()) pool.Release(std::move(last));
    last = std::move(frame);
  }
}

bool FrameWriter::Capture(HostFramebuffer& target, double seconds) {
  // inFlight holds two times, so a capture is refused while two read-backs are pending.
  if (writeFailed || inFlightCount == 2) return false;
  target.StartReadBack();
  reading = &target;
  inFlight[inFlightCount++] = seconds;
  return !target.ReadBacksFull() || HandOldest();
}

bool FrameWriter::HandOldest() {
  Frame frame;
  Clock::time_point start = Clock::now();
  if (!pool.Acquire(&frame)) return false;
  waited += SecondsSince(start);
  reading->FinishReadBack(frame.rgba.data());
  frame.seconds = inFlight[0];
  inFlight[0] = inFlight[1];
  --inFlightCount;
  start = Clock::now();
  const bool handed = pool.Hand(std::move(frame));
  waited += SecondsSince(start);
  return handed;
}

bool FrameWriter::Flush() {
  while (inFlightCount > 0 && !writeFailed) {
    if (!HandOldest()) return false;
  }
  return !writeFailed;
}

bool FrameWriter::Repeat(double seconds) {
  Frame again;
  again.seconds = seconds;
  return pool.Hand(std::move(again));
}

void FrameWriter::Close() {
  if (!writer.joinable()) return;
  // The writer drains the queue before the join. Afterwards the thread is not joinable, so the
  // destructor's Close returns at once.
  pool.EndFilled();
  writer.join();
  pool.Close();
}

}  // namespace plughost
