// A fixed set of equal frame buffers that one thread fills and another uses, reused without
// allocating: the producer acquires a free buffer, fills it and hands it on with its time; the
// consumer takes filled frames in order and releases each when done. Frames in plughost run
// bottom row first, as GL stores them; ffmpeg flips them at the pipes, and pictures from or for
// files are flipped where they enter or leave GL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/plughost/frames/BoundedQueue.h"

namespace plughost {

struct Frame {
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, bottom row first
  double seconds = 0.0;            // the frame's time in its stream
};

class FramePool {
 public:
  // `buffers` frames of `frameBytes` each; at most `queued` filled frames wait for the
  // consumer, so the producer cannot run further ahead than that.
  FramePool(std::size_t frameBytes, std::size_t buffers, std::size_t queued)
      : free(buffers), filled(queued) {
    for (std::size_t i = 0; i < buffers; ++i) {
      Frame frame;
      frame.rgba.resize(frameBytes);
      free.Push(std::move(frame));
    }
  }

  // Producer: waits for a free buffer; false once the pool is closed.
  bool Acquire(Frame* frame) { return free.PopWhileOpen(frame); }
  // Producer: queues a filled frame; false (the frame dropped) once the consumer has gone.
  bool Hand(Frame frame) { return filled.Push(std::move(frame)); }
  // Producer: no more frames; the consumer still takes those queued.
  void EndFilled() { filled.Close(); }

  // Consumer: waits for the next filled frame; false when none is left and no more will come.
  bool Take(Frame* frame) { return filled.Pop(frame); }
  // Consumer: gives a buffer back for reuse.
  void Release(Frame frame) { free.Push(std::move(frame)); }

  // Either side stops the other: waiting calls return false, later ones fail at once (Take
  // still drains what was queued).
  void Close() {
    free.Close();
    filled.Close();
  }

 private:
  BoundedQueue<Frame> free;
  BoundedQueue<Frame> filled;
};

}  // namespace plughost
