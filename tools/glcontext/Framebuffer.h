// The framebuffer a host hands a plugin's DrawFrame: one colour texture of a chosen format, and
// reading its picture back. One helper for plughost, the tests and the bench. Every call needs
// a current context.
#pragma once

#include <cstdint>
#include <vector>

namespace glcontext {

// kRGBA8BlueFirst is RGBA8 to every GL call, with its bytes stored blue first as a window's
// are: a software renderer then draws it into a window as a plain copy instead of converting
// each pixel. Its pixels are the same as kRGBA8's.
enum class ColorFormat { kRGBA8, kRGBA8BlueFirst, kRGBA16F, kRGBA32F };

struct Framebuffer {
  std::uint32_t framebuffer = 0;
  std::uint32_t colorTexture = 0;
  std::uint32_t width = 0, height = 0;
};

// Makes the framebuffer and leaves it bound (GL_FRAMEBUFFER), as a host's draw target is.
Framebuffer MakeFramebuffer(std::uint32_t width, std::uint32_t height, ColorFormat format);
// Whether the driver takes it as a draw target (a size or format beyond the driver's is not).
bool IsComplete(const Framebuffer& target);
// Deletes both objects and leaves framebuffer 0 bound.
void DeleteFramebuffer(Framebuffer* target);
// The whole picture, first row at the bottom, as RGBA floats or (ReadBytes) RGBA8 into `rgba`.
// The read binding is 0 afterwards.
std::vector<float> ReadPixels(const Framebuffer& target);
void ReadBytes(const Framebuffer& target, std::uint8_t* rgba);

}  // namespace glcontext
