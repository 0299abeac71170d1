// The input texture `live` hands the module, always at the render size: a source frame of that
// size is uploaded straight into it (as `render` uploads a picture), one of another size is
// uploaded at its own size and scaled into it with linear filtering, as a host fits a source
// to its composition.
#pragma once

#include <cstdint>

#include "host/HostInterface.h"
#include "tools/plughost/gl/InputTexture.h"

namespace plughost {

class ScaledInput {
 public:
  ScaledInput() = default;
  ~ScaledInput() { Destroy(); }
  ScaledInput(const ScaledInput&) = delete;
  ScaledInput& operator=(const ScaledInput&) = delete;

  void Create(std::uint32_t width, std::uint32_t height);
  // `rgba` holds width*height pixels of the source; `topRowFirst` as image files store them.
  void Upload(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height,
              bool topRowFirst);
  void Destroy();
  // Nothing uploaded yet: Info() is not a picture.
  bool Empty() const { return !filled; }
  const TextureInfo& Info() const { return input.Info(); }

 private:
  InputTexture input;                      // render size, what the module reads
  InputTexture source;                     // the source's own size, when it differs
  std::uint32_t framebuffers[2] = {0, 0};  // read (source) and draw (input) for the scaling
  bool filled = false;
};

}  // namespace plughost
