// A CPU model of the character-grid fragment stage, written from the rendering rules and not
// from the GLSL text, so the pixel tests compare the GPU against an independent computation.
// It samples as a GL_NEAREST + CLAMP_TO_EDGE texture does and marks the fragments whose result
// hangs on a float landing within a hair of a cell, glyph-pixel, texel or level boundary.
#pragma once

#include <cstdint>

#include "tests/model/ClassicParts.h"

namespace model {

struct Fragment {
  float rgb[3];
  int level;        // density level 0-9 of the fragment's cell
  int column, row;  // glyph pixel within the cell
  bool lit;
  bool nearBoundary;  // a float a hair away from a decision boundary
};

// The fragment at pixel (x, y) of a viewport of hardwareWidth x hardwareHeight.
Fragment Shade(const Picture& picture, const Uniforms& uniforms, std::uint32_t x, std::uint32_t y);

}  // namespace model
