#include "effect/GlyphShaders.h"

#include "effect/ClassicGlsl.h"

// The classic vertex values plus VexGlyph's per-frame values, handed on as flat inputs for the
// reason AsciiShaders.cpp gives. The fragment stage finds the colour and brightness gradient of
// a cell (or, for the dot sets, of the dot it lies in), the tone curve, then the beat pulse
// added and clamped. The renderer runs every side of a branch on a per-frame value for every
// pixel, so what decides which texture reads a pixel makes (kind of set, sampling, edge lines)
// is a compile-time switch and each combination its own program; what only changes arithmetic
// (dot layout, ramp, background, pulse) stays per frame. Reads per pixel, the input's own
// included: Centre 6; Average 10 for the classic and atlas ramps, 5 for dots (9 with edge lines).
// Constants, in one place here:
// - Centre: the cross of five reads around the cell's centre (the classic way). A dot reads its
//   own centre; its Edge Boost and the cell's edge lines both use the cell's cross of four
//   neighbour reads, so that a dot costs no more reads than a classic cell.
// - Average: a fixed grid of reads, each at the centre of its share of the area: 3 x 3 over a
//   cell, 2 x 2 over a dot (a dot is a quarter to an eighth of its cell, so its cell is read
//   at least as densely). The grid's mean is the area's colour, and the difference between the
//   means of its last and first columns (rows) is the horizontal (vertical) gradient, for Edge
//   Boost and, in the ramp sets, edge lines. A dot set's edge lines read the cell's cross of
//   four neighbour reads.
// - dot sets: a cell is Char Size's width wide and holds 2 x rows square dots (Blocks 2 x 2,
//   Sextants 2 x 3, Braille 2 x 4, so cells of 1, 1.5 and 2 widths high); a dot has ink when its
//   brightness is above its place's threshold in a 4 x 4 Bayer matrix, (index + 0.5) / 16,
//   counted over the whole picture's dot grid. Blocks and Sextants fill their dots; a Braille
//   dot inks the middle 60% of its square.
// - edge lines: the cell's edge |gradient.x| + |gradient.y| above 1 - Edge Lines replaces its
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
flat out ivec3 glyphModes;  // x glyph set, y ramp length, z background
flat out vec4 glyphTone;    // x edge-line threshold, y beat pulse, z dot rows

uniform int GlyphSet;     // 0 Classic, 1 Dense, 2 Blocks, 3 Sextants, 4 Braille, 5 Custom
uniform int RampLength;   // glyphs in Ramp (Dense and Custom)
uniform int Background;   // 0 Classic, 1 Black, 2 Dim Source, 3 Transparent
uniform float EdgeLineThreshold;
uniform float Pulse;      // brightness added to every cell this frame

void main() {
  passClassicFrame();
  float rows = GlyphSet == 2 ? 2.0 : (GlyphSet == 3 ? 3.0 : 4.0);
  bool dots = GlyphSet >= 2 && GlyphSet <= 4;
  vec2 size = dots ? vec2(cell.x, cell.x * rows * 0.5) : cell.xy;
  setCell = vec4(size, size / Resolution);
  glyphModes = ivec3(GlyphSet, GlyphSet == 0 ? 10 : RampLength, Background);
  glyphTone = vec4(EdgeLineThreshold, Pulse, dots ? rows : 0.0, 0.0);
}
)glsl";

// Compiled with SET_KIND (0 classic table, 1 atlas ramp, 2 dots), AVERAGE and EDGE_LINES (0 or
// 1) defined.
constexpr char kFragmentLooks[] = R"glsl(
flat in vec4 setCell;
flat in ivec3 glyphModes;
flat in vec4 glyphTone;

uniform sampler2D GlyphAtlas;
uniform int Ramp[64];  // atlas glyph of each level, darkest first

const float kBayer[16] = float[16](0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0,
                                   3.0, 11.0, 1.0, 9.0, 15.0, 7.0, 13.0, 5.0);
const float kDimSource = 0.25;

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

#if AVERAGE
const int kGrid = SET_KIND == 2 ? 2 : 3;

// The mean colour of the grid of reads over the area `extent` wide around `centre`; gradient
// gets the mean brightness of its last column (row) less that of its first.
vec3 readGrid(vec2 centre, vec2 extent, out vec2 gradient) {
  vec3 sum = vec3(0.0);
  vec2 across = vec2(0.0);
  for (int j = 0; j < kGrid; ++j) {
    for (int i = 0; i < kGrid; ++i) {
      vec2 offset = (vec2(i, j) + 0.5) / float(kGrid) - 0.5;
      vec3 read = texture(InputTexture, centre + offset * extent).rgb;
      sum += read;
      float lum = dot(read, kLumaWeights);
      across.x += i == 0 ? -lum : (i == kGrid - 1 ? lum : 0.0);
      across.y += j == 0 ? -lum : (j == kGrid - 1 ? lum : 0.0);
    }
  }
  gradient = across / float(kGrid);
  return sum / float(kGrid * kGrid);
}
#endif

float pickBrightness(vec3 color, vec2 gradient) {
  return clamp(toneCurve(dot(color, kLumaWeights), gradient) + glyphTone.y, 0.0, 1.0);
}

#if SET_KIND == 2
// A dot set's pixel: whether its dot has ink, and the dot's colour and brightness.
bool dotLook(vec2 pixelCoord, vec2 cellIndex, vec2 cellCenter, vec2 cellStep, out vec3 color,
             out float lum, out vec2 lineGradient) {
  vec2 maxUV = frame.xy;
  vec2 resolution = frame.zw;
  vec2 cellSize = setCell.xy;
  int rows = int(glyphTone.z);
  float dotPx = cellSize.x * 0.5;
  vec2 inCell = pixelCoord - cellIndex * cellSize;
  ivec2 dotIndex = clamp(ivec2(floor(inCell / dotPx)), ivec2(0), ivec2(1, rows - 1));
  vec2 dotCenter = (cellIndex * cellSize + (vec2(dotIndex) + 0.5) * dotPx) / resolution * maxUV;
  vec2 gradient;
#if AVERAGE
  color = readGrid(dotCenter, vec2(dotPx) / resolution * maxUV, gradient);
#if EDGE_LINES
  lineGradient = crossGradient(cellCenter, cellStep);
#else
  lineGradient = gradient;  // unused
#endif
#else
  color = texture(InputTexture, dotCenter).rgb;
  gradient = crossGradient(cellCenter, cellStep);
  lineGradient = gradient;
#endif
  lum = pickBrightness(color, gradient);
  ivec2 place = ivec2(cellIndex) * ivec2(2, rows) + dotIndex;
  bool ink = lum > (kBayer[(place.y & 3) * 4 + (place.x & 3)] + 0.5) / 16.0;
  vec2 inDot = inCell / dotPx - vec2(dotIndex);
  bool inBrailleDot = all(greaterThanEqual(inDot, vec2(0.2))) && all(lessThan(inDot, vec2(0.8)));
  return ink && (glyphModes.x != 4 || inBrailleDot);
}
#else
// A ramp set's pixel: whether the glyph its cell's brightness picks has ink there, and the
// cell's colour and brightness.
bool rampLook(vec2 cellCenter, vec2 cellStep, ivec2 glyphPixel, out vec3 color, out float lum,
              out vec2 lineGradient) {
#if AVERAGE
  color = readGrid(cellCenter, cellStep, lineGradient);
#else
  color = readCross(cellCenter, cellStep, lineGradient);
#endif
  lum = pickBrightness(color, lineGradient);
  int count = glyphModes.y;
  int level = clamp(int(lum * float(count)), 0, count - 1);
#if SET_KIND == 0
  return getPixel(level, glyphPixel.x, glyphPixel.y);
#else
  int glyph = Ramp[level];
  return texelFetch(GlyphAtlas, ivec2(glyph * 8 + glyphPixel.x, glyphPixel.y), 0).r > 0.5;
#endif
}
#endif

vec4 drawn(bool ink, vec3 color, float lum) {
  vec3 charColor = glyphColor(color);
  if (ink) return vec4(charColor * lum, 1.0);
  if (glyphModes.z == 0) return vec4(charColor * 0.03, 1.0);
  if (glyphModes.z == 2) return vec4(color * kDimSource, 1.0);
  return vec4(0.0, 0.0, 0.0, glyphModes.z == 1 ? 1.0 : 0.0);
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

  vec3 color;
  float lum;
  vec2 lineGradient;
#if SET_KIND == 2
  bool ink = dotLook(pixelCoord, cellIndex, cellCenter, cellStep, color, lum, lineGradient);
#else
  bool ink = rampLook(cellCenter, cellStep, glyphPixel, color, lum, lineGradient);
#endif
#if EDGE_LINES
  if (abs(lineGradient.x) + abs(lineGradient.y) > glyphTone.x) {
    ink = linePixel(lineFor(lineGradient), glyphPixel);
    lum = 1.0;
  }
#endif

  vec4 ascii = drawn(ink, color, lum);
  vec4 inputColor = texture(InputTexture, uv * maxUV);
  vec4 mixed = ascii + tone.w * (inputColor - ascii);
  fragColor = glyphModes.z == 3 ? mixed : vec4(mixed.rgb, 1.0);
}
)glsl";

constexpr auto kVertexText = glsl::Join(glsl::kVersion, glsl::kClassicVertex, kVertexMain);
constexpr auto kFragmentBody = glsl::Join(glsl::kClassicFragmentInputs, glsl::kClassicGlyphs,
                                          glsl::kClassicCell, kFragmentLooks);

}  // namespace

const char* const kVertexShaderSource = kVertexText.data();

std::string FragmentShaderSource(const Variant& variant) {
  std::string text = glsl::kVersion;
  text += "#define SET_KIND " + std::to_string(static_cast<int>(variant.kind)) + "\n";
  text += variant.average ? "#define AVERAGE 1\n" : "#define AVERAGE 0\n";
  text += variant.edgeLines ? "#define EDGE_LINES 1\n" : "#define EDGE_LINES 0\n";
  text += kFragmentBody.data();
  return text;
}

}  // namespace vexglyph
