/*
 * Makes the framebuffer a plugin draws into and reads its picture back, either at once (ReadBack,
 * ReadFloats) or through a queue of started reads. On a GPU, Create also makes two pixel-pack
 * buffers: StartReadBack starts a read into the buffer at nextRead and switches nextRead, and
 * FinishReadBack maps the oldest filled buffer and copies it out. On a software renderer no
 * buffers exist, so StartReadBack only counts and FinishReadBack reads the framebuffer itself.
 * Swap moves all of this state at once, so a queued read still finishes from the buffer it started
 * in.
 */
#include "tools/plughost/gl/HostFramebuffer.h"

#include <GL/glew.h>

#include <cstring>
#include <utility>

#include "tools/plughost/gl/RendererLimits.h"
#include "tools/plughost/pictures/Picture.h"

namespace plughost {

namespace {

constexpr int kBytesPerPixel = 4;

}  // namespace

void HostFramebuffer::Swap(HostFramebuffer& other) {
  std::swap(target, other.target);
  std::swap(pixelBuffers, other.pixelBuffers);
  std::swap(queuedReads, other.queuedReads);
  std::swap(nextRead, other.nextRead);
}

bool HostFramebuffer::Create(std::uint32_t w, std::uint32_t h, glcontext::ColorFormat format,
                             std::string* error) {
  // A second Create first releases the old framebuffer and buffers and empties the queue.
  Destroy();
  target = glcontext::MakeFramebuffer(w, h, format);
  const bool complete = glcontext::IsComplete(target);
  // Leaves the default framebuffer bound, whether or not the new one is complete.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    *error = "the host framebuffer is incomplete (" + std::to_string(w) + "x" + std::to_string(h) +
             (format == glcontext::ColorFormat::kRGBA16F ? ", RGBA16F)" : ", RGBA8)");
    Destroy();
    return false;
  }
  // No pixel buffers here: pixelBuffers[0] stays 0, which is what the read-back methods and
  // ReadBacksInFlight test.
  if (IsSoftwareRenderer()) return true;
  glGenBuffers(2, pixelBuffers);
  // Widened before multiplying; 1920x1080 gives 1920*1080*4 = 8,294,400 bytes per buffer.
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(w) * h * kBytesPerPixel;
  for (GLuint buffer : pixelBuffers) {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    // Storage only, no data: glReadPixels fills it and the processor reads it once.
    glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  return true;
}

void HostFramebuffer::Destroy() {
  // Both buffers were made by one glGenBuffers call, so the first name being nonzero stands for
  // both.
  if (pixelBuffers[0]) glDeleteBuffers(2, pixelBuffers);
  if (target.framebuffer) glcontext::DeleteFramebuffer(&target);
  pixelBuffers[0] = pixelBuffers[1] = 0;
  queuedReads = nextRead = 0;
}

void HostFramebuffer::ReadBack(std::uint8_t* rgba, bool topRowFirst) {
  glcontext::ReadBytes(target, rgba);
  // The framebuffer holds rows bottom first; FlipRows turns them around for a Picture.
  if (topRowFirst) FlipRows(rgba, target.width, target.height);
}

std::vector<float> HostFramebuffer::ReadFloats() const {
  std::vector<float> rgba(static_cast<std::size_t>(target.width) * target.height * 4);
  glBindTexture(GL_TEXTURE_2D, target.colorTexture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, rgba.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return rgba;
}

void HostFramebuffer::StartReadBack() {
  if (!pixelBuffers[0]) {
    // Read in FinishReadBack, before the next frame is drawn over it.
    ++queuedReads;
    return;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, pixelBuffers[nextRead]);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // With a pack buffer bound, the null pointer is offset 0 into that buffer, so the call can
  // return before the pixels have arrived.
  glReadPixels(0, 0, static_cast<GLsizei>(target.width), static_cast<GLsizei>(target.height),
               GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  nextRead ^= 1u;
  ++queuedReads;
}

bool HostFramebuffer::FinishReadBack(std::uint8_t* rgba) {
  if (queuedReads == 0) return false;
  if (!pixelBuffers[0]) {
    ReadBack(rgba, false);
    --queuedReads;
    return true;
  }
  // With two queued the oldest is the one StartReadBack fills next; with one, the other.
  const unsigned oldest = queuedReads == 2 ? nextRead : nextRead ^ 1u;
  const std::size_t bytes = static_cast<std::size_t>(target.width) * target.height * kBytesPerPixel;
  glBindBuffer(GL_PIXEL_PACK_BUFFER, pixelBuffers[oldest]);
  // Mapping waits until the read into this buffer has completed.
  const void* mapped =
      glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(bytes), GL_MAP_READ_BIT);
  // When mapping fails, `rgba` is left untouched, yet the read still leaves the queue and false is
  // returned.
  if (mapped) std::memcpy(rgba, mapped, bytes);
  glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  --queuedReads;
  return mapped != nullptr;
}

}  // namespace plughost
