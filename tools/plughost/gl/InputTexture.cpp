/*
 * Makes the RGBA8 textures a plugin gets as input and fills them. Create allocates a texture of
 * the hardware size; only when that size is larger than the picture does it fill the texture with
 * the `outside` colour (zeros when none is given). It also sets linear, clamped sampling. Upload
 * then writes each picture into the lower left corner, turning top-first rows around through a
 * reused buffer. Destroy deletes the texture and resets the info.
 */
#include "tools/plughost/gl/InputTexture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstddef>

#include "tools/plughost/pictures/Picture.h"

namespace plughost {

namespace {

constexpr int kBytesPerPixel = 4;

}  // namespace

void SetInputSampling(std::uint32_t texture) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void InputTexture::Create(std::uint32_t width, std::uint32_t height) {
  Create(width, height, width, height);
}

void InputTexture::Create(std::uint32_t width, std::uint32_t height, std::uint32_t hardwareWidth,
                          std::uint32_t hardwareHeight, const std::uint8_t* outside) {
  Destroy();
  // The handle stays 0 until the texture exists.
  info = {width, height, hardwareWidth, hardwareHeight, 0};
  // Only a texture larger than its picture is cleared: the picture overwrites the rest.
  const bool larger = hardwareWidth > width || hardwareHeight > height;
  if (larger) {
    // Example: a 640x480 picture in a 1024x512 texture clears 1024*512*4 = 2,097,152 bytes.
    flipped.assign(static_cast<std::size_t>(hardwareWidth) * hardwareHeight * kBytesPerPixel, 0);
    // Without `outside` the loop does not run, and the zeros stay (transparent black).
    for (std::size_t at = 0; outside && at < flipped.size(); at += kBytesPerPixel) {
      std::copy(outside, outside + kBytesPerPixel, &flipped[at]);
    }
  }
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(hardwareWidth),
               static_cast<GLsizei>(hardwareHeight), 0, GL_RGBA, GL_UNSIGNED_BYTE,
               larger ? flipped.data() : nullptr);
  info.handle = name;
  SetInputSampling(name);
}

void InputTexture::Upload(const std::uint8_t* rgba, bool topRowFirst) {
  const std::uint8_t* pixels = rgba;
  if (topRowFirst) {
    // Copies into `flipped` so the caller's pixels are left as they are; the vector's storage is
    // reused from call to call.
    flipped.assign(rgba,
                   rgba + static_cast<std::size_t>(info.width) * info.height * kBytesPerPixel);
    FlipRows(flipped.data(), info.width, info.height);
    pixels = flipped.data();
  }
  glBindTexture(GL_TEXTURE_2D, info.handle);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Writes only width x height from the origin, so the padding keeps what Create put there.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(info.width),
                  static_cast<GLsizei>(info.height), GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void InputTexture::Destroy() {
  if (info.handle) {
    GLuint name = info.handle;
    glDeleteTextures(1, &name);
  }
  // The handle becomes 0, so a second Destroy deletes nothing.
  info = {};
}

}  // namespace plughost
