/*
 * Building blocks shared by the CPU models: nearest-texel sampling, the cell and glyph-pixel
 * mapping, the five-read cross, the tone curve, the glyph colour and the 5x7 classic glyph
 * bitmaps. Every integer decision goes through a Tracker, which computes the result and recomputes
 * it at the value plus and minus kBoundaryHair, setting near when an answer differs. Sample,
 * CellAt and ReadCross take the Tracker by pointer and only ever set near, never clear it.
 */
#include "tests/model/ClassicParts.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace model {

namespace {

constexpr float kLuma[3] = {0.299f, 0.587f, 0.114f};

// The ten glyphs by density level; per glyph the row values of rows 0 (lowest) to 6, in which
// bit c is column c (column 0 leftmost).
constexpr std::uint8_t kGlyphRows[10][7] = {
    {0, 0, 0, 0, 0, 0, 0},         // space
    {0, 0, 0, 0, 0, 0, 4},         // .
    {0, 4, 0, 0, 0, 4, 0},         // :
    {0, 0, 0, 31, 0, 0, 0},        // -
    {0, 0, 31, 0, 31, 0, 0},       // =
    {0, 4, 4, 31, 4, 4, 0},        // +
    {0, 21, 14, 31, 14, 21, 0},    // *
    {10, 31, 10, 31, 10, 31, 10},  // #
    {25, 26, 2, 4, 8, 11, 19},     // %
    {14, 17, 23, 21, 23, 16, 14},  // @
};

// Each output channel is the dot product of the colour with the row kLuma + a*cos + b*sin. At
// turns 0, sin is 0 and cos is 1, so each row is kLuma plus a row of a, which is an identity row,
// and the colour comes back unchanged.
Rgb HueRotate(const Rgb& color, float turns) {
  const float s = std::sin(turns * 6.2832f);
  const float c = std::cos(turns * 6.2832f);
  const float a[3][3] = {{1.0f - 0.299f, -0.587f, -0.114f},
                         {-0.299f, 1.0f - 0.587f, -0.114f},
                         {-0.299f, -0.587f, 1.0f - 0.114f}};
  const float b[3][3] = {
      {-0.299f, -0.587f, 1.0f - 0.114f}, {0.299f, 0.0f, -0.114f}, {-0.299f, 1.0f - 0.587f, 0.587f}};
  Rgb out{};
  for (int channel = 0; channel < 3; ++channel) {
    float sum = 0.0f;
    for (int k = 0; k < 3; ++k) {
      sum += color.c[k] * (kLuma[k] + a[channel][k] * c + b[channel][k] * s);
    }
    out.c[channel] = sum;
  }
  return out;
}

// Mode 1 scales the cell colour by 1.5 with no clamp, so channels can exceed 1. Any mode other
// than 0, 1 or 2 gets the fixed default colour.
Rgb CharacterColor(std::int32_t mode, const Rgb& cellColor) {
  switch (mode) {
    case 0:
      return {{0.2f, 1.0f, 0.1f}};
    case 1:
      return {{cellColor.c[0] * 1.5f, cellColor.c[1] * 1.5f, cellColor.c[2] * 1.5f}};
    case 2:
      return {{0.9f, 0.9f, 0.9f}};
    default:
      return {{1.0f, 0.0f, 0.5f}};
  }
}

}  // namespace

// Floors in double so the clamp happens before the int conversion; with INT_MIN..INT_MAX bounds it
// is a plain floor. *other starts as the result and takes whichever nudged answer differs, the +
// side winning if both do. For example, value 2.9995 gives 2 with other 3.
int Tracker::FloorClamp(float value, int lo, int hi, int* other) {
  auto at = [&](float v) {
    const double f = std::floor(static_cast<double>(v));
    return static_cast<int>(std::clamp(f, static_cast<double>(lo), static_cast<double>(hi)));
  };
  const int result = at(value);
  *other = result;
  if (at(value - kBoundaryHair) != result) *other = at(value - kBoundaryHair);
  if (at(value + kBoundaryHair) != result) *other = at(value + kBoundaryHair);
  return result;
}

// Sets near when the static overload reports a different nudged answer; nothing here resets near.
int Tracker::FloorClamp(float value, int lo, int hi) {
  int other = 0;
  const int result = FloorClamp(value, lo, hi, &other);
  if (other != result) near = true;
  return result;
}

// Unlike FloorClamp, a negative value truncates toward zero, so -0.5 gives 0, not -1.
int Tracker::TruncClamp(float value, int lo, int hi) {
  auto at = [&](float v) {
    const double t = std::trunc(static_cast<double>(v));
    return static_cast<int>(std::clamp(t, static_cast<double>(lo), static_cast<double>(hi)));
  };
  const int result = at(value);
  if (at(value - kBoundaryHair) != result || at(value + kBoundaryHair) != result) near = true;
  return result;
}

// Changes no result; it only flags a pair whose strict comparison could flip.
void Tracker::Compare(float a, float b) {
  if (std::fabs(a - b) <= kBoundaryHair) near = true;
}

// u and v are the pixel centre over the viewport; x 0 of width 800 gives 0.5/800. maxU and maxV
// scale them into the picture's corner of the texture, and they are 1 when the picture fills it.
PixelPlace PlaceOf(const Picture& picture, std::uint32_t x, std::uint32_t y) {
  PixelPlace place{};
  place.resolutionX = static_cast<float>(picture.hardwareWidth);
  place.resolutionY = static_cast<float>(picture.hardwareHeight);
  place.maxU = static_cast<float>(picture.width) / place.resolutionX;
  place.maxV = static_cast<float>(picture.height) / place.resolutionY;
  place.u = (static_cast<float>(x) + 0.5f) / place.resolutionX;
  place.v = (static_cast<float>(y) + 0.5f) / place.resolutionY;
  return place;
}

// A coordinate a hair from a texel edge counts as near a boundary only when the texel across
// the edge holds another colour.
Rgb Sample(const Picture& picture, float u, float v, Tracker* tracker) {
  // Width and height are the allocated texture size, so i and j index the full rgba array. otherI
  // and otherJ are the texels a nudge would pick, equal to i and j away from texel edges.
  const int width = static_cast<int>(picture.hardwareWidth);
  const int height = static_cast<int>(picture.hardwareHeight);
  int otherI = 0, otherJ = 0;
  const int i = Tracker::FloorClamp(u * static_cast<float>(width), 0, width - 1, &otherI);
  const int j = Tracker::FloorClamp(v * static_cast<float>(height), 0, height - 1, &otherJ);
  auto texel = [&](int x, int y) {
    return &picture.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
  };
  const float* chosen = texel(i, j);
  for (const float* other : {texel(otherI, j), texel(i, otherJ), texel(otherI, otherJ)}) {
    // Only RGB is compared, so a differing alpha alone never sets near.
    if (!std::equal(chosen, chosen + 3, other)) tracker->near = true;
  }
  return {{chosen[0], chosen[1], chosen[2]}};
}

float Luma(const Rgb& color) {
  return color.c[0] * kLuma[0] + color.c[1] * kLuma[1] + color.c[2] * kLuma[2];
}

float CellWidth(float charSize) {
  // Linear between 4 at charSize 0 and 32 at 1; charSize 0.5 gives 18.
  return 4.0f * (1.0f - charSize) + 32.0f * charSize;
}

CellPlace CellAt(float pixelX, float pixelY, float cellWidth, float cellHeight, Tracker* tracker) {
  CellPlace place{};
  // The full int range makes the clamp a no-op, so only the hair check matters here.
  place.cellX = static_cast<float>(tracker->FloorClamp(pixelX / cellWidth, INT_MIN, INT_MAX));
  place.cellY = static_cast<float>(tracker->FloorClamp(pixelY / cellHeight, INT_MIN, INT_MAX));
  // Position inside the cell in pixels. For example, pixel 13.5 with width 4 falls in cell 3, 1.5
  // pixels in, and column trunc(1.5/4*5) = 1.
  const float inCellX = pixelX - place.cellX * cellWidth;
  const float inCellY = pixelY - place.cellY * cellHeight;
  place.column = tracker->TruncClamp(inCellX / cellWidth * 5.0f, 0, 4);
  place.row = tracker->TruncClamp(inCellY / cellHeight * 7.0f, 0, 6);
  return place;
}

Cross ReadCross(const Picture& picture, float centreU, float centreV, float stepU, float stepV,
                Tracker* tracker) {
  Cross cross{};
  // The side reads sit a whole cell step away, so the gradient spans the neighbouring cells'
  // centres. Up is +V because row 0 is at the bottom.
  cross.centre = Sample(picture, centreU, centreV, tracker);
  const float lumL = Luma(Sample(picture, centreU - stepU, centreV, tracker));
  const float lumR = Luma(Sample(picture, centreU + stepU, centreV, tracker));
  const float lumU = Luma(Sample(picture, centreU, centreV + stepV, tracker));
  const float lumD = Luma(Sample(picture, centreU, centreV - stepV, tracker));
  cross.gradientX = lumR - lumL;
  cross.gradientY = lumU - lumD;
  return cross;
}

// Edge strength is added before the contrast curve. Contrast 0 keeps slope 1 about 0.5, and
// contrast 1 gives slope 4. invert is a float flag that counts as set above 0.5.
float ToneCurve(const Uniforms& uniforms, float lum, float gradientX, float gradientY) {
  const float edge = std::fabs(gradientX) + std::fabs(gradientY);
  lum = lum + edge * uniforms.edgeBoost * 2.0f;
  lum = std::clamp((lum - 0.5f) * (1.0f + uniforms.contrast * 3.0f) + 0.5f, 0.0f, 1.0f);
  return uniforms.invert > 0.5f ? 1.0f - lum : lum;
}

Rgb GlyphColor(const Uniforms& uniforms, const Rgb& cellColor) {
  const Rgb color = CharacterColor(uniforms.colorMode, cellColor);
  return uniforms.hueShift > 0.001f ? HueRotate(color, uniforms.hueShift) : color;
}

bool GlyphPixel(int level, int column, int row) {
  // Out-of-range arguments give unlit rather than indexing past the table.
  if (level < 0 || level > 9 || column < 0 || column > 4 || row < 0 || row > 6) return false;
  // The glyph's row value is picked by row from the bottom, and bit column gives the pixel.
  return (kGlyphRows[level][row] >> column) & 1;
}

}  // namespace model
