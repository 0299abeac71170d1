// VexGlyph's own GLSL pair, assembled from the classic pieces: one full-screen pass that draws
// every glyph set but the Classic look (which draws with VexASCII's pair, in AsciiShaders.h).
// The fragment stage is built as one variant per kind of set, sampling and edge-line switch, so
// that no pixel pays for paths its frame cannot take; the rest varies per frame.
#pragma once

#include <string>

namespace vexglyph {

extern const char* const kVertexShaderSource;

// How a kind of set finds a glyph pixel's ink: the classic glyph table by brightness, a ramp of
// font atlas glyphs by brightness (Dense, Custom), or dithered dots (Blocks, Sextants, Braille).
enum class SetKind { kClassicTable, kAtlasRamp, kDots };
constexpr int kSetKindCount = 3;
// One fragment variant: what its pixels read and draw, fixed when it is compiled.
struct Variant {
  SetKind kind;
  bool average;    // Sampling Average (else Centre)
  bool edgeLines;  // Edge Lines above 0
};
constexpr int kVariantCount = kSetKindCount * 2 * 2;
// Index of a variant in 0..kVariantCount-1, and the variant of an index.
constexpr int VariantIndex(const Variant& variant) {
  return (static_cast<int>(variant.kind) * 2 + (variant.average ? 1 : 0)) * 2 +
         (variant.edgeLines ? 1 : 0);
}
constexpr Variant VariantAt(int index) {
  return {static_cast<SetKind>(index / 4), (index / 2) % 2 == 1, index % 2 == 1};
}
// The fragment source of a variant: the one text with its switches defined after #version.
std::string FragmentShaderSource(const Variant& variant);

// Texture unit of the glyph atlas (the input is on unit 0), and the atlas layout: glyph g of the
// font occupies texels x = g * kAtlasCellWidth + column (column 0 left), y = row (row 0 bottom);
// red is 1 on ink.
constexpr int kAtlasUnit = 1;
constexpr int kAtlasCellWidth = 8;
constexpr int kAtlasHeight = 8;
// Custom and Dense ramps hold at most this many glyphs.
constexpr int kMaxRamp = 64;

}  // namespace vexglyph
