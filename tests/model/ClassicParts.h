// The pieces of the CPU models that both modules' pictures are made of: the input texture as
// the GPU samples it, the cell mapping, the cross of five reads, the tone curve and the glyph
// colour. Written from the rendering rules, not from the GLSL text. A Tracker notes when a
// result hangs on a float within a hair of a cell, glyph-pixel, texel or level boundary.
#pragma once

#include <cstdint>
#include <vector>

namespace model {

// The input texture as the GPU sees it: hardwareWidth x hardwareHeight RGBA texels in 0..1,
// row 0 at the bottom; the picture covers the lower-left width x height corner.
struct Picture {
  std::uint32_t width = 0, height = 0;
  std::uint32_t hardwareWidth = 0, hardwareHeight = 0;
  std::vector<float> rgba;  // hardwareWidth * hardwareHeight * 4
};

// The uniform values as the shader receives them (colorMode already an integer). Every field is
// set by the caller from the values it sent the module.
struct Uniforms {
  float charSize = 0.0f;
  std::int32_t colorMode = 0;
  float edgeBoost = 0.0f;
  float invert = 0.0f;
  float blend = 0.0f;
  float contrast = 0.0f;
  float hueShift = 0.0f;
};

struct Rgb {
  float c[3];
};

// How close (in units of the quantity being floored or truncated) a float may come to a
// boundary before the GPU's own rounding could put it on the other side.
constexpr float kBoundaryHair = 1e-3f;

struct Tracker {
  bool near = false;

  // floor(value) clamped to lo..hi. *other is what a nudge by the hair either way gives
  // instead (the answer itself when no nudge changes it).
  static int FloorClamp(float value, int lo, int hi, int* other);
  // floor(value) clamped to lo..hi; notes when a nudge by the hair would change the answer.
  int FloorClamp(float value, int lo, int hi);
  // int(value) (toward zero) clamped to lo..hi, with the same note.
  int TruncClamp(float value, int lo, int hi);
  // Notes when a and b are within the hair of each other (a comparison between them could go
  // either way on the GPU).
  void Compare(float a, float b);
};

// The viewport's size and the pixel's place in it, as the quad's interpolation gives them.
struct PixelPlace {
  float resolutionX, resolutionY;  // the viewport (the texture's allocated size)
  float maxU, maxV;                // part of the texture the picture covers
  float u, v;                      // the quad's texture coordinate at the pixel's centre
};
PixelPlace PlaceOf(const Picture& picture, std::uint32_t x, std::uint32_t y);

// GL_NEAREST with CLAMP_TO_EDGE: texel floor(coordinate * size), clamped into the texture.
Rgb Sample(const Picture& picture, float u, float v, Tracker* tracker);
float Luma(const Rgb& color);

// Cells are 4 to 32 pixels wide over Char Size 0..1.
float CellWidth(float charSize);
// The cell a pixel lies in and the 5x7 glyph pixel it covers (row 0 at the bottom).
struct CellPlace {
  float cellX, cellY;
  int column, row;
};
CellPlace CellAt(float pixelX, float pixelY, float cellWidth, float cellHeight, Tracker* tracker);

// The centre's colour and the brightness differences right - left and up - down of the reads a
// step away.
struct Cross {
  Rgb centre;
  float gradientX, gradientY;
};
Cross ReadCross(const Picture& picture, float centreU, float centreV, float stepU, float stepV,
                Tracker* tracker);

// Brightness with the edge boost, the contrast curve and the inversion.
float ToneCurve(const Uniforms& uniforms, float lum, float gradientX, float gradientY);

// The glyph colour of a cell of the given colour: the colour mode, hue-rotated above 0.001.
Rgb GlyphColor(const Uniforms& uniforms, const Rgb& cellColor);

// Whether pixel (column, row) of a classic glyph of density level 0-9 is lit.
bool GlyphPixel(int level, int column, int row);

}  // namespace model
