// A CPU model of VexGlyph's own fragment stage (every look but the one it draws with VexASCII's
// program): glyph sets, dot dither, edge lines, sampling, backgrounds and the beat pulse, built
// from the classic parts. Like the classic model it notes fragments whose result hangs on a
// float within a hair of a decision boundary.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/model/ClassicParts.h"

namespace model {

struct GlyphUniforms {
  Uniforms classic;
  int glyphSet = 0;                 // 0 Classic, 1 Dense, 2 Blocks, 3 Sextants, 4 Braille, 5 Custom
  std::vector<unsigned char> ramp;  // Dense and Custom: ASCII codes, darkest first
  int sampling = 0;                 // 0 centre, 1 average
  int background = 0;               // 0 Classic, 1 Black, 2 Dim Source, 3 Transparent
  float edgeLines = 0.0f;           // the parameter; off unless above 0
  float pulse = 0.0f;               // brightness added this frame
};

struct GlyphFragment {
  float rgba[4];
  bool ink;
  bool nearBoundary;
};

GlyphFragment ShadeGlyph(const Picture& picture, const GlyphUniforms& uniforms, std::uint32_t x,
                         std::uint32_t y);

}  // namespace model
