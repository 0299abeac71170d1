// VexGlyph's own GLSL pair, assembled from the classic pieces: one full-screen pass that draws
// every glyph set, edge lines, sampling mode, background and beat pulse. (VexGlyph draws its
// Classic look with VexASCII's pair, in AsciiShaders.h.)
#pragma once

namespace vexglyph {

extern const char* const kVertexShaderSource;
extern const char* const kFragmentShaderSource;

// Texture unit of the glyph atlas (the input is on unit 0), and the atlas layout: glyph g of the
// font occupies texels x = g * kAtlasCellWidth + column (column 0 left), y = row (row 0 bottom);
// red is 1 on ink.
constexpr int kAtlasUnit = 1;
constexpr int kAtlasCellWidth = 8;
constexpr int kAtlasHeight = 8;
// Custom and Dense ramps hold at most this many glyphs.
constexpr int kMaxRamp = 64;

}  // namespace vexglyph
