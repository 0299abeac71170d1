// The input texture plughost hands a plugin, as a host has it: RGBA8, first row at the bottom (the
// callers say which way their rows run), exactly the picture's size or, as hosts that allocate
// power-of-two textures hand it, larger with the picture in its lower left corner.
#pragma once

#include <cstdint>
#include <vector>

#include "host/HostInterface.h"

namespace plughost {

// How a host's input textures are sampled: linear filtering, edges clamped. Sets it on
// `texture` (leaving no 2D texture bound), also for a framebuffer's texture handed on as input.
void SetInputSampling(std::uint32_t texture);

// An RGBA8 texture the picture fills (width == hardwareWidth) or lies in the corner of, linear
// filtering, edges clamped.
class InputTexture {
 public:
  InputTexture() = default;
  ~InputTexture() { Destroy(); }
  InputTexture(const InputTexture&) = delete;
  InputTexture& operator=(const InputTexture&) = delete;

  void Create(std::uint32_t width, std::uint32_t height);
  // A hardwareWidth x hardwareHeight texture (each no smaller than the picture's side) for a
  // width x height picture; the texels beyond the picture are `outside` (RGBA8), transparent
  // black when not given.
  void Create(std::uint32_t width, std::uint32_t height, std::uint32_t hardwareWidth,
              std::uint32_t hardwareHeight, const std::uint8_t* outside = nullptr);
  // `rgba` holds width*height pixels; `topRowFirst` as image files store them.
  void Upload(const std::uint8_t* rgba, bool topRowFirst);
  void Destroy();
  const TextureInfo& Info() const { return info; }

 private:
  TextureInfo info{};
  std::vector<std::uint8_t> flipped;
};

}  // namespace plughost
