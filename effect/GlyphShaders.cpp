#include "effect/GlyphShaders.h"

#include "effect/ClassicGlsl.h"

// The classic vertex values plus VexGlyph's per-frame values, handed on as flat inputs for the
// reason AsciiShaders.cpp gives. The fragment stage reads one cell (or, for the dot sets, the
// dot it lies in) the classic way: a cross of five reads, or with Average the mean of a 4 x 4
// grid of reads over the cell or dot in place of the centre read; the tone curve; then the beat
// pulse added and clamped. Constants, in one place here:
// - dot sets: a cell is Char Size's width wide and holds 2 x rows square dots (Blocks 2 x 2,
//   Sextants 2 x 3, Braille 2 x 4, so cells of 1, 1.5 and 2 widths high); a dot has ink when its
//   brightness is above its place's threshold in a 4 x 4 Bayer matrix, (index + 0.5) / 16,
//   counted over the whole picture's dot grid. Blocks and Sextants fill their dots; a Braille
//   dot inks the middle 60% of its square.
// - edge lines: the cell's edge |right - left| + |up - down| above 1 - Edge Lines replaces its
//   glyph by a line across the gradient: '|' when the horizontal difference is more than
//   tan(67.5 deg) times the vertical one, '-' in the converse case, else '\' when both have the
//   same sign and '/' otherwise; drawn in the cell's glyph colour at full strength.
// - backgrounds: Classic the glyph colour * 0.03, Black, Dim Source the cell's (or dot's) own
//   colour * 0.25, Transparent (0, 0, 0, 0). Blend mixes all four channels with the input for
//   Transparent; the others are opaque, as VexASCII is.

namespace vexglyph {

namespace {

constexpr char kVertexMain[] = R"glsl(
flat out vec4 setCell;      // xy the glyph set's cell in pixels, zw the same / Resolution
flat out ivec4 glyphModes;  // x glyph set, y ramp length, z Average sampling, w background
flat out vec4 glyphTone;    // x edge-line threshold (above 2: off), y beat pulse, z dot rows

uniform int GlyphSet;     // 0 Classic, 1 Dense, 2 Blocks, 3 Sextants, 4 Braille, 5 Custom
uniform int RampLength;   // glyphs in Ramp (Dense and Custom)
uniform int Sampling;     // 0 centre, 1 average
uniform int Background;   // 0 Classic, 1 Black, 2 Dim Source, 3 Transparent
uniform float EdgeLineThreshold;
uniform float Pulse;      // brightness added to every cell this frame

void main() {
  passClassicFrame();
  float rows = GlyphSet == 2 ? 2.0 : (GlyphSet == 3 ? 3.0 : 4.0);
  bool dots = GlyphSet >= 2 && GlyphSet <= 4;
  vec2 size = dots ? vec2(cell.x, cell.x * rows * 0.5) : cell.xy;
  setCell = vec4(size, size / Resolution);
  glyphModes = ivec4(GlyphSet, GlyphSet == 0 ? 10 : RampLength, Sampling, Background);
  glyphTone = vec4(EdgeLineThreshold, Pulse, dots ? rows : 0.0, 0.0);
}
)glsl";

constexpr char kFragmentMain[] = R"glsl(
flat in vec4 setCell;
flat in ivec4 glyphModes;
flat in vec4 glyphTone;

uniform sampler2D GlyphAtlas;
uniform int Ramp[64];  // atlas glyph of each level, darkest first

const float kBayer[16] = float[16](0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0,
                                   3.0, 11.0, 1.0, 9.0, 15.0, 7.0, 13.0, 5.0);
const float kDimSource = 0.25;

bool atlasPixel(int glyph, ivec2 pixel) {
  return texelFetch(GlyphAtlas, ivec2(glyph * 8 + pixel.x, pixel.y), 0).r > 0.5;
}

// Lines across a 5x7 cell: 0 '|', 1 '-', 2 '/', 3 '\'.
bool linePixel(int line, ivec2 pixel) {
  if (line == 0) return pixel.x == 2;
  if (line == 1) return pixel.y == 3;
  int column = (pixel.y * 4 + 3) / 6;
  return pixel.x == (line == 2 ? column : 4 - column);
}

int lineFor(vec2 gradient) {
  vec2 size = abs(gradient);
  if (size.x > 2.4142135 * size.y) return 0;
  if (size.y > 2.4142135 * size.x) return 1;
  return gradient.x * gradient.y > 0.0 ? 3 : 2;
}

// The mean colour of a 4 x 4 grid of reads over the area `extent` wide around `centre`.
vec3 readMean(vec2 centre, vec2 extent) {
  vec3 sum = vec3(0.0);
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      sum += texture(InputTexture, centre + (vec2(i, j) * 0.25 - 0.375) * extent).rgb;
    }
  }
  return sum * 0.0625;
}

// The colour and the picked brightness of the area around `centre`.
float pickBrightness(vec2 centre, vec2 step, vec2 extent, out vec3 color, out vec2 gradient) {
  color = readCross(centre, step, gradient);
  if (glyphModes.z != 0) color = readMean(centre, extent);
  return clamp(toneCurve(dot(color, kLumaWeights), gradient) + glyphTone.y, 0.0, 1.0);
}

void main() {
  vec2 maxUV = frame.xy;
  vec2 resolution = frame.zw;
  vec2 cellSize = setCell.xy;
  vec2 pixelCoord = uv * resolution;

  vec2 cellIndex;
  ivec2 glyphPixel;
  cellAt(pixelCoord, cellSize, cellIndex, glyphPixel);
  vec2 cellCenter = (cellIndex + 0.5) * cellSize / resolution * maxUV;
  vec2 cellStep = setCell.zw * maxUV;

  int set = glyphModes.x;
  bool edgeLinesOn = glyphTone.x <= 2.0;
  vec3 color;
  vec2 gradient;
  float lum;
  bool ink;
  if (glyphTone.z > 0.0) {
    int rows = int(glyphTone.z);
    float dotPx = cellSize.x * 0.5;
    vec2 inCell = pixelCoord - cellIndex * cellSize;
    ivec2 dotIndex = clamp(ivec2(floor(inCell / dotPx)), ivec2(0), ivec2(1, rows - 1));
    vec2 dotCenter = (cellIndex * cellSize + (vec2(dotIndex) + 0.5) * dotPx) / resolution * maxUV;
    vec2 dotStep = vec2(dotPx) / resolution * maxUV;
    lum = pickBrightness(dotCenter, dotStep, dotStep, color, gradient);
    ivec2 place = ivec2(cellIndex) * ivec2(2, rows) + dotIndex;
    ink = lum > (kBayer[(place.y & 3) * 4 + (place.x & 3)] + 0.5) / 16.0;
    if (set == 4) {
      vec2 inDot = inCell / dotPx - vec2(dotIndex);
      ink = ink && all(greaterThanEqual(inDot, vec2(0.2))) && all(lessThan(inDot, vec2(0.8)));
    }
    if (edgeLinesOn) readCross(cellCenter, cellStep, gradient);
  } else {
    lum = pickBrightness(cellCenter, cellStep, cellStep, color, gradient);
    int count = glyphModes.y;
    int level = clamp(int(lum * float(count)), 0, count - 1);
    ink = set == 0 ? getPixel(level, glyphPixel.x, glyphPixel.y)
                   : atlasPixel(Ramp[level], glyphPixel);
  }
  if (edgeLinesOn && abs(gradient.x) + abs(gradient.y) > glyphTone.x) {
    ink = linePixel(lineFor(gradient), glyphPixel);
    lum = 1.0;
  }

  vec3 charColor = glyphColor(color);
  vec4 ascii;
  if (ink) {
    ascii = vec4(charColor * lum, 1.0);
  } else if (glyphModes.w == 0) {
    ascii = vec4(charColor * 0.03, 1.0);
  } else if (glyphModes.w == 2) {
    ascii = vec4(color * kDimSource, 1.0);
  } else {
    ascii = vec4(0.0, 0.0, 0.0, glyphModes.w == 1 ? 1.0 : 0.0);
  }
  vec4 inputColor = texture(InputTexture, uv * maxUV);
  vec4 mixed = ascii + tone.w * (inputColor - ascii);
  fragColor = glyphModes.w == 3 ? mixed : vec4(mixed.rgb, 1.0);
}
)glsl";

constexpr auto kVertexText = glsl::Join(glsl::kVersion, glsl::kClassicVertex, kVertexMain);
constexpr auto kFragmentText = glsl::Join(glsl::kVersion, glsl::kClassicFragmentInputs,
                                          glsl::kClassicGlyphs, glsl::kClassicCell, kFragmentMain);

}  // namespace

const char* const kVertexShaderSource = kVertexText.data();
const char* const kFragmentShaderSource = kFragmentText.data();

}  // namespace vexglyph
