/*
 * Makes, checks, reads back and deletes a framebuffer with one colour texture attached.
 * MakeFramebuffer leaves it bound and IsComplete puts the previous draw binding back. ReadPixels
 * and ReadBytes share ReadInto, which always leaves the read binding at 0. Every call uses the
 * current context.
 */
#include "tools/glcontext/Framebuffer.h"

#include <GL/glew.h>

#include <cstddef>

namespace glcontext {

namespace {

void ReadInto(const Framebuffer& target, GLenum type, void* pixels) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
  // Rows are packed with no padding, so the reader's buffer needs exactly width*height*4
  // components, whatever the width.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, static_cast<GLsizei>(target.width), static_cast<GLsizei>(target.height),
               GL_RGBA, type, pixels);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

}  // namespace

Framebuffer MakeFramebuffer(std::uint32_t width, std::uint32_t height, ColorFormat format) {
  Framebuffer target;
  target.width = width;
  target.height = height;
  // These defaults are kRGBA8's; the switch only changes what another format needs.
  GLint internalFormat = GL_RGBA8;
  GLenum layout = GL_RGBA, type = GL_UNSIGNED_BYTE;
  switch (format) {
    case ColorFormat::kRGBA8:
      break;
    case ColorFormat::kRGBA8BlueFirst:
      // An unsized format lets the driver keep the bytes in the order they are given in.
      internalFormat = GL_RGBA;
      layout = GL_BGRA;
      break;
    case ColorFormat::kRGBA16F:
      internalFormat = GL_RGBA16F;
      type = GL_FLOAT;
      break;
    case ColorFormat::kRGBA32F:
      internalFormat = GL_RGBA32F;
      type = GL_FLOAT;
      break;
  }
  glGenTextures(1, &target.colorTexture);
  glBindTexture(GL_TEXTURE_2D, target.colorTexture);
  // No data is given, so storage is only allocated and its contents stay undefined until drawn.
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, static_cast<GLsizei>(width),
               static_cast<GLsizei>(height), 0, layout, type, nullptr);
  // The default minifying filter uses mipmaps, and a texture with only level 0 would then be
  // incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &target.framebuffer);
  // The texture stays attached and the framebuffer stays bound on return; completeness is only
  // checked when IsComplete is called.
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.colorTexture,
                         0);
  return target;
}

bool IsComplete(const Framebuffer& target) {
  GLint previous = 0;
  // The caller's draw binding is saved and restored, so checking does not change the current
  // target.
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.framebuffer);
  const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
  return complete;
}

void DeleteFramebuffer(Framebuffer* target) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Zero names are skipped and both are reset to 0, so a second call only binds framebuffer 0.
  if (target->framebuffer) glDeleteFramebuffers(1, &target->framebuffer);
  if (target->colorTexture) glDeleteTextures(1, &target->colorTexture);
  target->framebuffer = target->colorTexture = 0;
}

std::vector<float> ReadPixels(const Framebuffer& target) {
  // Widened to size_t before multiplying so a large size does not wrap in 32 bits; 1280x1024 gives
  // 5,242,880 floats.
  std::vector<float> pixels(static_cast<std::size_t>(target.width) * target.height * 4);
  ReadInto(target, GL_FLOAT, pixels.data());
  return pixels;
}

void ReadBytes(const Framebuffer& target, std::uint8_t* rgba) {
  // `rgba` must hold width*height*4 bytes.
  ReadInto(target, GL_UNSIGNED_BYTE, rgba);
}

}  // namespace glcontext
