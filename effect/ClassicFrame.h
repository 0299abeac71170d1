// What both modules hand the classic program each frame: the seven shared parameters' values,
// the Color Mode elements, and the uniforms set from them and from the input texture. One
// place, so that VexGlyph's Classic look is VexASCII's by construction.
#pragma once

#include <cstdint>

#include "gltoolkit/ShaderProgram.h"
#include "host/HostInterface.h"

namespace vexascii {

// Color Mode's elements, whose values are 0, 1, 2 and 3 in this order.
constexpr const char* kColorModes[] = {"Green Terminal", "Source Color", "White", "Zirco Pink"};

// The values of the shared parameters, as stored (any float).
struct ClassicValues {
  float charSize, colorMode, edgeBoost, invert, blend, contrast, hueShift;
};

// colorMode + 0.5 truncated toward zero. Values that no int holds (NaN, beyond +-2^31) saturate
// instead of being undefined; every one of them selects the same pink as any other mode >= 3.
std::int32_t ColorModeNumber(float colorMode);

// Sets InputTexture (unit 0), MaxUV, Resolution and the seven parameters' uniforms on the
// program in use, for a viewport of the input's allocated size.
void SetClassicUniforms(ffglex::ShaderProgram& program, const TextureInfo& input,
                        const ClassicValues& values);

}  // namespace vexascii
