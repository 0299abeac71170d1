/*
 * Models one fragment of the classic character grid on the CPU. It reads the input pixel and finds
 * the pixel's cell and glyph pixel. It reads the five-read cross at the cell centre, picks a
 * density level from the toned brightness, and blends the glyph colour with the input by blend. A
 * single Tracker passes through every step, so nearBoundary is set if any of them landed within
 * the hair.
 */
#include "tests/model/AsciiModel.h"

namespace model {

Fragment Shade(const Picture& picture, const Uniforms& uniforms, std::uint32_t x, std::uint32_t y) {
  Tracker tracker;
  const PixelPlace at = PlaceOf(picture, x, y);
  const Rgb input = Sample(picture, at.u * at.maxU, at.v * at.maxV, &tracker);

  const float cellWidth = CellWidth(uniforms.charSize);
  const float cellHeight = cellWidth * 1.4f;
  const CellPlace place =
      CellAt(at.u * at.resolutionX, at.v * at.resolutionY, cellWidth, cellHeight, &tracker);
  const float centreU = (place.cellX + 0.5f) * cellWidth / at.resolutionX * at.maxU;
  const float centreV = (place.cellY + 0.5f) * cellHeight / at.resolutionY * at.maxV;
  const Cross cross = ReadCross(picture, centreU, centreV, cellWidth / at.resolutionX * at.maxU,
                                cellHeight / at.resolutionY * at.maxV, &tracker);
  const float lum = ToneCurve(uniforms, Luma(cross.centre), cross.gradientX, cross.gradientY);
  // lum 0.57 gives 5.7, level 5; lum 1.0 gives 10, clamped to 9.
  const int level = tracker.TruncClamp(lum * 10.0f, 0, 9);
  const bool lit = GlyphPixel(level, place.column, place.row);
  const Rgb charColor = GlyphColor(uniforms, cross.centre);

  Fragment fragment{};
  for (int channel = 0; channel < 3; ++channel) {
    // Unlit glyph pixels keep 3% of the glyph colour instead of going black.
    const float ascii = lit ? charColor.c[channel] * lum : charColor.c[channel] * 0.03f;
    fragment.rgb[channel] = ascii * uniforms.blend + input.c[channel] * (1.0f - uniforms.blend);
  }
  fragment.level = level;
  fragment.column = place.column;
  fragment.row = place.row;
  fragment.lit = lit;
  fragment.nearBoundary = tracker.near;
  return fragment;
}

}  // namespace model
