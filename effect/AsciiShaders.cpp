#include "effect/AsciiShaders.h"

#include "effect/ClassicGlsl.h"

// How the work is split, and why. Every value that is the same for the whole frame is derived
// once per vertex and handed to the fragment stage as a flat input: on software renderers a
// uniform read in the fragment stage costs a bounds-checked load per use and a per-frame sine
// and cosine cost a polynomial per pixel, while a flat input is one broadcast. The fragment
// stage keeps exactly the per-pixel arithmetic of the straightforward formulation (cell,
// glyph pixel, six reads at the same coordinates, brightness, glyph, colour, mix), written so
// that it rounds the same way: nothing is reassociated, and a per-frame value is only hoisted
// where the per-pixel formula used it as a finished operand. bench/shader_exactness renders a
// range of pictures and settings through this pair and through the straightforward one kept in
// bench/ReferenceShader.h and requires the same bits.

namespace vexascii {

namespace {

constexpr char kVertexMain[] = R"glsl(
void main() { passClassicFrame(); }
)glsl";

constexpr char kFragmentMain[] = R"glsl(
void main() {
  vec2 maxUV = frame.xy;
  vec2 resolution = frame.zw;
  vec2 cellSize = cell.xy;

  vec2 cellIndex;
  ivec2 glyphPixel;
  cellAt(uv * resolution, cellSize, cellIndex, glyphPixel);

  // One cell in texture coordinates. The last multiply stays per pixel: the compiler merges
  // it with the cell centre's, and a product formed per frame would round differently.
  vec2 cellCenter = (cellIndex + 0.5) * cellSize / resolution * maxUV;
  vec2 cellStep = cell.zw * maxUV;
  vec2 gradient;
  vec3 cellColor = readCross(cellCenter, cellStep, gradient);

  float lum = toneCurve(dot(cellColor, kLumaWeights), gradient);
  int charIdx = clamp(int(lum * 10.0), 0, 9);
  bool lit = getPixel(charIdx, glyphPixel.x, glyphPixel.y);

  vec3 charColor = glyphColor(cellColor);
  vec3 bgColor = charColor * 0.03;

  vec3 ascii = lit ? charColor * lum : bgColor;
  // mix(ascii, input, 1 - Blend), in the form the compiler gives it.
  vec3 inputColor = texture(InputTexture, uv * maxUV).rgb;
  fragColor = vec4(ascii + tone.w * (inputColor - ascii), 1.0);
}
)glsl";

constexpr auto kVertexText = glsl::Join(glsl::kVersion, glsl::kClassicVertex, kVertexMain);
constexpr auto kFragmentText = glsl::Join(glsl::kVersion, glsl::kClassicFragmentInputs,
                                          glsl::kClassicGlyphs, glsl::kClassicCell, kFragmentMain);

}  // namespace

const char* const kVertexShaderSource = kVertexText.data();
const char* const kFragmentShaderSource = kFragmentText.data();

}  // namespace vexascii
