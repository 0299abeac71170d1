// The framebuffer a plugin draws into (glcontext's), and reading its picture back: at once, or
// in step with drawing (pixel buffers on a GPU). Rows run bottom first, as frames do all
// through plughost; only ReadBack turns them top first, for a Picture (which runs as files do).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/glcontext/Framebuffer.h"

namespace plughost {

// A framebuffer with one colour texture: RGBA8, RGBA8 stored blue first (for a picture shown
// in a window) or RGBA16F.
class HostFramebuffer {
 public:
  HostFramebuffer() = default;
  ~HostFramebuffer() { Destroy(); }
  HostFramebuffer(const HostFramebuffer&) = delete;
  HostFramebuffer& operator=(const HostFramebuffer&) = delete;

  bool Create(std::uint32_t width, std::uint32_t height, glcontext::ColorFormat format,
              std::string* error);
  void Destroy();
  // Exchanges the two framebuffers and their read-back state (for a chain link taken over by
  // a new instance: the picture between links stays where it is).
  void Swap(HostFramebuffer& other);
  std::uint32_t Name() const { return target.framebuffer; }
  std::uint32_t ColorTexture() const { return target.colorTexture; }
  std::uint32_t Width() const { return target.width; }
  std::uint32_t Height() const { return target.height; }
  // Reads the whole picture as RGBA8 into `rgba` (width*height*4 bytes).
  void ReadBack(std::uint8_t* rgba, bool topRowFirst);
  // The whole picture as RGBA floats, bottom row first: what a float framebuffer holds, beyond
  // 0 to 1, NaN and infinities included. Read from the colour texture: on Mesa's software
  // renderer a glReadPixels that converts (floats from an 8-bit framebuffer, bytes from a float
  // one) ended the process with an X error (BadMatch in X_ShmPutImage) when the GL context was
  // destroyed later; reading the texture does not.
  std::vector<float> ReadFloats() const;

  // Read-back in step with drawing: StartReadBack queues the current picture, FinishReadBack
  // copies out the oldest queued one, bottom row first (false when none is queued). No more
  // than ReadBacksInFlight() may be queued. On a GPU two pixel-buffer objects let a frame's
  // pixels travel while the next frame is drawn. On a software renderer the processor does the
  // copy either way and a pixel buffer only adds a second one, so there FinishReadBack reads
  // the framebuffer directly and one read-back is queued at a time.
  void StartReadBack();
  bool FinishReadBack(std::uint8_t* rgba);
  unsigned ReadBacksInFlight() const { return pixelBuffers[0] ? 2u : 1u; }
  // Started and not yet finished. When full, the oldest must be finished before the next frame
  // is drawn (on a software renderer it is read from the framebuffer itself).
  unsigned ReadBacksQueued() const { return queuedReads; }
  bool ReadBacksFull() const { return queuedReads == ReadBacksInFlight(); }

 private:
  glcontext::Framebuffer target;
  std::uint32_t pixelBuffers[2] = {0, 0};
  unsigned queuedReads = 0;  // started, not yet finished
  unsigned nextRead = 0;     // index of the buffer StartReadBack fills next
};

// The format render, video and bench draw into: RGBA8, or RGBA16F with --float.
inline glcontext::ColorFormat TargetFormat(bool floatTarget) {
  return floatTarget ? glcontext::ColorFormat::kRGBA16F : glcontext::ColorFormat::kRGBA8;
}

}  // namespace plughost
