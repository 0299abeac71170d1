/*
 * Models the glyph module's fragment on the CPU, extending the classic parts with font ramps, dot
 * sets, Bayer dithering, edge lines and background modes. ShadeGlyph finds the pixel's place, and
 * CellLook picks the cell's ink, brightness and colour from either a Centre cross or an Average
 * grid of reads. Composite lays that look over the background and blends it with the input texel,
 * alpha included. One Tracker runs through every read and comparison, so the fragment's
 * nearBoundary notes any decision within the hair.
 */
#include "tests/model/GlyphModel.h"

#include <algorithm>
#include <cmath>

#include "effect/GlyphFont.h"

namespace model {

namespace {

constexpr int kBayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
constexpr float kDimSource = 0.25f;
constexpr float kSteepRatio = 2.4142135f;  // tan(67.5 degrees)

// Pixel (column, row from the bottom) of the font glyph of an ASCII code.
bool FontPixel(unsigned char code, int column, int row) {
  // Callers must pass a code the font covers, since no range check is made here. The row is
  // flipped because kRowBits is indexed top row first while callers count from the bottom, and
  // column 0 is bit 4.
  const int glyph = code - static_cast<int>(glyphfont::kFirstCode);
  return (glyphfont::kRowBits[glyph][glyphfont::kRows - 1 - row] >> (4 - column)) & 1;
}

// '|', '-', '/' and '\' across a 5x7 cell.
enum Line { kVertical, kHorizontal, kRising, kFalling };
bool LinePixel(Line line, int column, int row) {
  // Rows count from the bottom, so the rising line's mark moves right as the row grows. kFalling
  // mirrors it by reading column 4 - column.
  static const char* const kRising5x7[7] = {"X....", ".X...", ".X...", "..X..",
                                            "...X.", "...X.", "....X"};  // row 0 first
  switch (line) {
    case kVertical:
      return column == 2;
    case kHorizontal:
      return row == 3;
    case kRising:
      return kRising5x7[row][column] == 'X';
    default:
      return kRising5x7[row][4 - column] == 'X';
  }
}

// A mostly horizontal gradient, with x above kSteepRatio times y, means the edge runs vertically
// and gets kVertical; a mostly vertical one gets kHorizontal. Otherwise, same-sign gradients give
// kFalling and all others, including both zero, give kRising. Each strict comparison is preceded
// by a Compare on the same pair.
Line LineFor(float gradientX, float gradientY, Tracker* tracker) {
  const float x = std::fabs(gradientX), y = std::fabs(gradientY);
  tracker->Compare(x, kSteepRatio * y);
  if (x > kSteepRatio * y) return kVertical;
  tracker->Compare(y, kSteepRatio * x);
  if (y > kSteepRatio * x) return kHorizontal;
  return gradientX * gradientY > 0.0f ? kFalling : kRising;
}

// An area's colour and brightness differences right - left and up - down.
struct Area {
  Rgb color;
  float gradientX, gradientY;
};

// Average: the mean of a grid x grid grid of reads over the area extentU x extentV around
// (u, v), each at the centre of its share; the gradient is the mean brightness of the grid's
// last column (row) less that of its first.
Area ReadGrid(const Picture& picture, int grid, float u, float v, float extentU, float extentV,
              Tracker* tracker) {
  // Value-initialised, so the colour and gradient sums start at zero.
  Area area{};
  const float size = static_cast<float>(grid);
  for (int j = 0; j < grid; ++j) {
    for (int i = 0; i < grid; ++i) {
      // Offsets are the centres of equal shares in -0.5..0.5: grid 2 gives plus or minus 0.25, and
      // grid 3 gives -1/3, 0 and 1/3.
      const float offsetU = (static_cast<float>(i) + 0.5f) / size - 0.5f;
      const float offsetV = (static_cast<float>(j) + 0.5f) / size - 0.5f;
      const Rgb read = Sample(picture, u + offsetU * extentU, v + offsetV * extentV, tracker);
      for (int c = 0; c < 3; ++c) area.color.c[c] += read.c[c];
      const float lum = Luma(read);
      if (i == 0) area.gradientX -= lum;
      if (i == grid - 1) area.gradientX += lum;
      if (j == 0) area.gradientY -= lum;
      if (j == grid - 1) area.gradientY += lum;
    }
  }
  for (float& c : area.color.c) c /= size * size;
  // Dividing by grid turns each sum into the difference between the last and first column (or row)
  // means.
  area.gradientX /= size;
  area.gradientY /= size;
  return area;
}

Area FromCross(const Cross& cross) {
  return {cross.centre, cross.gradientX, cross.gradientY};
}

// The brightness that picks an area's glyph or dot: tone curve, pulse added and clamped.
float Pick(const GlyphUniforms& uniforms, const Area& area) {
  const float toned = ToneCurve(uniforms.classic, Luma(area.color), area.gradientX, area.gradientY);
  // The pulse can move the toned value outside 0..1 again, hence a second clamp.
  return std::clamp(toned + uniforms.pulse, 0.0f, 1.0f);
}

struct Look {
  Rgb color;  // the area's colour
  float lum;
  bool ink;
};

// A dot set's fragment: the dot it lies in, dithered. Centre reads the dot's centre and takes
// the gradient of the cell's cross (`cellCross`); Average reads a 2 x 2 grid over the dot.
Look DotLook(const Picture& picture, const GlyphUniforms& uniforms, const PixelPlace& at,
             const CellPlace& place, float cellWidth, float cellHeight, const Cross& cellCross,
             Tracker* tracker) {
  // glyphSet 2 and 3 give 2 and 3 dot rows, and any other set, which is 4 when CellLook calls
  // this, gives 4. The cell is always two dots wide, each dot a square of half the cell width,
  // matching CellLook's cell height of width * rows / 2.
  const int rows = uniforms.glyphSet == 2 ? 2 : (uniforms.glyphSet == 3 ? 3 : 4);
  const float dotPx = cellWidth * 0.5f;
  const float inCellX = at.u * at.resolutionX - place.cellX * cellWidth;
  const float inCellY = at.v * at.resolutionY - place.cellY * cellHeight;
  // The bounds keep the dot index inside the cell even when the pixel lands a hair past its edge.
  const int dotX = tracker->FloorClamp(inCellX / dotPx, 0, 1);
  const int dotY = tracker->FloorClamp(inCellY / dotPx, 0, rows - 1);
  const float centreU = (place.cellX * cellWidth + (static_cast<float>(dotX) + 0.5f) * dotPx) /
                        at.resolutionX * at.maxU;
  const float centreV = (place.cellY * cellHeight + (static_cast<float>(dotY) + 0.5f) * dotPx) /
                        at.resolutionY * at.maxV;
  Area area{Sample(picture, centreU, centreV, tracker), cellCross.gradientX, cellCross.gradientY};
  // Average replaces both the colour and the gradient with a 2x2 grid over the dot's own square.
  if (uniforms.sampling == 1) {
    area = ReadGrid(picture, 2, centreU, centreV, dotPx / at.resolutionX * at.maxU,
                    dotPx / at.resolutionY * at.maxV, tracker);
  }
  Look look{};
  look.color = area.color;
  look.lum = Pick(uniforms, area);
  // Dot coordinates count across the whole viewport, so the dither pattern continues over cell
  // borders. & 3 wraps them into the 4x4 table; cell 5, dot 1 gives placeX 11 and table column 3.
  const int placeX = static_cast<int>(place.cellX) * 2 + dotX;
  const int placeY = static_cast<int>(place.cellY) * rows + dotY;
  // An entry k gives the threshold (k + 0.5)/16, so entry 0 gives 0.03125.
  const float threshold = (static_cast<float>(kBayer4[placeY & 3][placeX & 3]) + 0.5f) / 16.0f;
  tracker->Compare(look.lum, threshold);
  look.ink = look.lum > threshold;
  // For set 4, only the central part of each dot, from 0.2 up to but not including 0.8 on both
  // axes, can ink, leaving gaps between dots.
  if (uniforms.glyphSet == 4) {
    // Position inside the dot in dot units, 0 to 1.
    const float inDotX = inCellX / dotPx - static_cast<float>(dotX);
    const float inDotY = inCellY / dotPx - static_cast<float>(dotY);
    for (float edge : {0.2f, 0.8f}) {
      tracker->Compare(inDotX, edge);
      tracker->Compare(inDotY, edge);
    }
    look.ink = look.ink && inDotX >= 0.2f && inDotY >= 0.2f && inDotX < 0.8f && inDotY < 0.8f;
  }
  return look;
}

// A cell's look at one pixel: the glyph or dots its reads pick, then an edge line over them.
Look CellLook(const Picture& picture, const GlyphUniforms& uniforms, const PixelPlace& at,
              Tracker* tracker, CellPlace* placeOut) {
  const bool dots = uniforms.glyphSet >= 2 && uniforms.glyphSet <= 4;
  const float cellWidth = CellWidth(uniforms.classic.charSize);
  // rows only matters for dot sets; classic and font cells are 1.4 widths tall.
  const float rows = uniforms.glyphSet == 2 ? 2.0f : (uniforms.glyphSet == 3 ? 3.0f : 4.0f);
  const float cellHeight = dots ? cellWidth * rows * 0.5f : cellWidth * 1.4f;
  const CellPlace place =
      CellAt(at.u * at.resolutionX, at.v * at.resolutionY, cellWidth, cellHeight, tracker);
  *placeOut = place;
  const float centreU = (place.cellX + 0.5f) * cellWidth / at.resolutionX * at.maxU;
  const float centreV = (place.cellY + 0.5f) * cellHeight / at.resolutionY * at.maxV;
  const float stepU = cellWidth / at.resolutionX * at.maxU;
  const float stepV = cellHeight / at.resolutionY * at.maxV;

  // The cell's cross: Centre's reads, and a dot set's edge lines.
  const bool average = uniforms.sampling == 1;
  // Centre always needs the cross. Average needs it only for a dot set's edge lines, because a
  // glyph set then takes its gradient from the 3x3 grid. Without a read, the cross is all zeros.
  const bool crossRead = !average || (dots && uniforms.edgeLines > 0.0f);
  const Cross cellCross =
      crossRead ? ReadCross(picture, centreU, centreV, stepU, stepV, tracker) : Cross{};
  Look look{};
  // For dot sets lineArea stays the cross, so edge lines follow the cell's gradient, not the
  // dot's.
  Area lineArea = FromCross(cellCross);  // whose gradient picks edge lines
  if (dots) {
    look = DotLook(picture, uniforms, at, place, cellWidth, cellHeight, cellCross, tracker);
  } else {
    if (average) {
      lineArea = ReadGrid(picture, 3, centreU, centreV, stepU, stepV, tracker);
    }
    look.color = lineArea.color;
    look.lum = Pick(uniforms, lineArea);
    // glyphSet 0 uses the ten classic glyphs, and other sets index ramp, which must hold at least
    // one code for level to be valid.
    const int count = uniforms.glyphSet == 0 ? 10 : static_cast<int>(uniforms.ramp.size());
    // A ramp of 4 codes and lum 0.6 gives 2.4, level 2.
    const int level = tracker->TruncClamp(look.lum * static_cast<float>(count), 0, count - 1);
    look.ink = uniforms.glyphSet == 0 ? GlyphPixel(level, place.column, place.row)
                                      : FontPixel(uniforms.ramp[static_cast<std::size_t>(level)],
                                                  place.column, place.row);
  }
  // edgeLines 0.3 draws lines where |gx| + |gy| exceeds 0.7. The line replaces the glyph or dot at
  // full brightness, while look.color still comes from the area.
  if (uniforms.edgeLines > 0.0f) {
    const float edge = std::fabs(lineArea.gradientX) + std::fabs(lineArea.gradientY);
    const float threshold = 1.0f - uniforms.edgeLines;
    tracker->Compare(edge, threshold);
    if (edge > threshold) {
      look.ink = LinePixel(LineFor(lineArea.gradientX, lineArea.gradientY, tracker), place.column,
                           place.row);
      look.lum = 1.0f;
    }
  }
  return look;
}

// The look over its background, blended with the untouched input pixel.
GlyphFragment Composite(const Picture& picture, const GlyphUniforms& uniforms, const PixelPlace& at,
                        const Look& look, Tracker* tracker) {
  const Rgb charColor = GlyphColor(uniforms.classic, look.color);
  // Background 3 starts transparent and the others start opaque.
  float ascii[4] = {0.0f, 0.0f, 0.0f, uniforms.background == 3 ? 0.0f : 1.0f};
  for (int c = 0; c < 3; ++c) {
    // Ink takes the glyph colour times lum. Otherwise background 0 keeps 3% of the glyph colour,
    // background 2 a quarter of the area colour, and 1 and 3 stay black.
    if (look.ink) {
      ascii[c] = charColor.c[c] * look.lum;
    } else if (uniforms.background == 0) {
      ascii[c] = charColor.c[c] * 0.03f;
    } else if (uniforms.background == 2) {
      ascii[c] = look.color.c[c] * kDimSource;
    }
  }
  // Ink makes even a transparent background opaque.
  if (look.ink) ascii[3] = 1.0f;

  const Rgb input = Sample(picture, at.u * at.maxU, at.v * at.maxV, tracker);
  // Repeats Sample's texel choice to fetch alpha, which Rgb does not carry. at.u * maxU *
  // resolutionX is the same product Sample floors.
  const int texelX = std::clamp(static_cast<int>(std::floor(at.u * at.maxU * at.resolutionX)), 0,
                                static_cast<int>(picture.hardwareWidth) - 1);
  const int texelY = std::clamp(static_cast<int>(std::floor(at.v * at.maxV * at.resolutionY)), 0,
                                static_cast<int>(picture.hardwareHeight) - 1);
  const float inputAlpha =
      picture.rgba[(static_cast<std::size_t>(texelY) * picture.hardwareWidth + texelX) * 4 + 3];
  const float inputColor[4] = {input.c[0], input.c[1], input.c[2], inputAlpha};

  GlyphFragment fragment{};
  const float blend = uniforms.classic.blend;
  for (int c = 0; c < 4; ++c) {
    // Alpha blends too, so with background 3 an unlit pixel's alpha is inputAlpha * (1 - blend);
    // other backgrounds are forced back to 1 below.
    fragment.rgba[c] = ascii[c] * blend + inputColor[c] * (1.0f - blend);
  }
  if (uniforms.background != 3) fragment.rgba[3] = 1.0f;
  fragment.ink = look.ink;
  return fragment;
}

}  // namespace

GlyphFragment ShadeGlyph(const Picture& picture, const GlyphUniforms& uniforms, std::uint32_t x,
                         std::uint32_t y) {
  Tracker tracker;
  const PixelPlace at = PlaceOf(picture, x, y);
  CellPlace place{};
  // CellLook fills place, but only the look is used here; the same tracker then covers Composite's
  // input read.
  const Look look = CellLook(picture, uniforms, at, &tracker, &place);
  GlyphFragment fragment = Composite(picture, uniforms, at, look, &tracker);
  fragment.nearBoundary = tracker.near;
  return fragment;
}

}  // namespace model
