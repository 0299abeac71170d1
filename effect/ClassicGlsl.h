// The GLSL both modules' programs are assembled from: the classic frame values (cell size,
// tone, colours) of the vertex stage, and the fragment stage's inputs, classic glyph table, cell
// mapping, cross of reads, tone curve and glyph colour. glsl::Join concatenates pieces at compile
// time; a program is kVersion, pieces, and its own main.
#pragma once

#include <array>
#include <cstddef>

namespace glsl {

// The pieces' texts, NUL-terminated, as one constant array of characters.
template <std::size_t... Sizes>
constexpr std::array<char, (Sizes + ... + 0) - sizeof...(Sizes) + 1> Join(
    const char (&... pieces)[Sizes]) {
  std::array<char, (Sizes + ... + 0) - sizeof...(Sizes) + 1> text{};
  std::size_t at = 0;
  auto append = [&text, &at](const char* piece, std::size_t size) {
    for (std::size_t i = 0; i + 1 < size; ++i) text[at++] = piece[i];
  };
  (append(pieces, Sizes), ...);
  return text;
}

inline constexpr char kVersion[] = "#version 410 core\n";

// The vertex stage: passes the screen quad through; passClassicFrame derives the per-frame
// values every fragment needs from the uniforms, once per vertex (see AsciiShaders.cpp for why).
inline constexpr char kClassicVertex[] = R"glsl(layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
out vec2 uv;

// Per-frame values, identical at all six vertices.
flat out vec4 frame;     // xy MaxUV, zw Resolution
flat out vec4 cell;      // xy cell size in pixels, zw cell size / Resolution
flat out vec4 tone;      // contrast gain, EdgeBoost, Invert, 1 - Blend
flat out vec4 hueRed;    // xyz red row of the hue rotation, w red of the fixed glyph colour
flat out vec4 hueGreen;  // the same for green
flat out vec4 hueBlue;   // the same for blue
flat out ivec2 modes;    // x: colour taken from the cell (mode 1); y: hue rotation on

uniform vec2 MaxUV;       // part of the texture the picture covers
uniform vec2 Resolution;  // pixels the grid is laid over (the viewport)
uniform float CharSize;   // 0..1: cells 4 to 32 pixels wide
uniform int ColorMode;    // 0 green, 1 source colour, 2 white, other pink
uniform float EdgeBoost;
uniform float Invert;     // inverts brightness above 0.5
uniform float Blend;      // share of the character picture
uniform float Contrast;   // 0..1: distance from 0.5 scaled by 1 to 4
uniform float HueShift;   // turns

const vec3 kLumaWeights = vec3(0.299, 0.587, 0.114);

void passClassicFrame() {
  gl_Position = vPosition;
  uv = vUV;

  float cellPx = mix(4.0, 32.0, CharSize);
  vec2 cellSize = vec2(cellPx, cellPx * 1.4);
  frame = vec4(MaxUV, Resolution);
  cell = vec4(cellSize, cellSize / Resolution);
  tone = vec4(1.0 + Contrast * 3.0, EdgeBoost, Invert, 1.0 - Blend);

  // Rotation about the luminance axis by HueShift turns; row i gives output channel i.
  float s = sin(HueShift * 6.2832);
  float c = cos(HueShift * 6.2832);
  vec3 red = kLumaWeights + vec3(1.0 - 0.299, -0.587, -0.114) * c
                          + vec3(-0.299, -0.587, 1.0 - 0.114) * s;
  vec3 green = kLumaWeights + vec3(-0.299, 1.0 - 0.587, -0.114) * c
                            + vec3(0.299, 0.0, -0.114) * s;
  vec3 blue = kLumaWeights + vec3(-0.299, -0.587, 1.0 - 0.114) * c
                           + vec3(-0.299, 1.0 - 0.587, 0.587) * s;

  // The glyph colour of every mode but 1 is the same for the whole frame.
  vec3 fixedColor;
  if (ColorMode == 0) {
    fixedColor = vec3(0.2, 1.0, 0.1);
  } else if (ColorMode == 2) {
    fixedColor = vec3(0.9, 0.9, 0.9);
  } else {
    fixedColor = vec3(1.0, 0.0, 0.5);
  }
  bool rotate = HueShift > 0.001;
  if (rotate) {
    fixedColor = vec3(dot(fixedColor, red), dot(fixedColor, green), dot(fixedColor, blue));
  }
  hueRed = vec4(red, fixedColor.r);
  hueGreen = vec4(green, fixedColor.g);
  hueBlue = vec4(blue, fixedColor.b);
  modes = ivec2(ColorMode == 1 ? 1 : 0, rotate ? 1 : 0);
}
)glsl";

// The fragment stage's inputs: the classic per-frame values and the input picture.
inline constexpr char kClassicFragmentInputs[] = R"glsl(in vec2 uv;
flat in vec4 frame;
flat in vec4 cell;
flat in vec4 tone;
flat in vec4 hueRed;
flat in vec4 hueGreen;
flat in vec4 hueBlue;
flat in ivec2 modes;
out vec4 fragColor;

uniform sampler2D InputTexture;

const vec3 kLumaWeights = vec3(0.299, 0.587, 0.114);
)glsl";

// The ten classic 5x7 glyphs by ink density: ' ' . : - = + * # % @. Pixel (x, y) is bit
// y * 5 + x of a 35-bit pattern; column 0 is the left, row 0 the bottom of a cell. Bits 0-31 of
// glyph g are kGlyphLow[g]; bits 32-34 of every glyph share one word, three bits per glyph at
// bit 3g.
inline constexpr char kClassicGlyphs[] =
    R"glsl(const uint kGlyphLow[10] = uint[10](0x00000000u, 0x00000000u, 0x08000080u, 0x000f8000u,
                                    0x01f07c00u, 0x084f9080u, 0x2aefbaa0u, 0xbeafabeau,
                                    0xd6820b59u, 0xa17ade2eu);
const uint kGlyphHigh = (1u << 3) | (2u << 21) | (4u << 24) | (3u << 27);

// x in 0..4 and y in 0..6, as cellAt guarantees.
bool getPixel(int glyph, int x, int y) {
  int bit = y * 5 + x;
  uint word = bit < 32 ? kGlyphLow[glyph] >> uint(bit)
                       : kGlyphHigh >> uint(3 * glyph + bit - 32);
  return (word & 1u) != 0u;
}
)glsl";

// The cell a pixel lies in and the glyph pixel (column 0..4, row 0..6 from the bottom) it
// covers; the cross of five reads around a point (the centre's colour, and the brightness
// differences right - left and up - down of the four reads a step away, which crossGradient
// reads alone); the tone curve (edge boost, contrast, inversion); and
// the glyph colour of a cell of the given colour.
inline constexpr char kClassicCell[] =
    R"glsl(void cellAt(vec2 pixelCoord, vec2 cellSize, out vec2 cellIndex, out ivec2 glyphPixel) {
  cellIndex = floor(pixelCoord / cellSize);
  vec2 inCell = pixelCoord - cellIndex * cellSize;
  glyphPixel = ivec2(clamp(int(inCell.x / cellSize.x * 5.0), 0, 4),
                     clamp(int(inCell.y / cellSize.y * 7.0), 0, 6));
}

float luma(vec2 at) { return dot(texture(InputTexture, at).rgb, kLumaWeights); }

vec2 crossGradient(vec2 centre, vec2 step) {
  float lumL = luma(centre - vec2(step.x, 0.0));
  float lumR = luma(centre + vec2(step.x, 0.0));
  float lumU = luma(centre + vec2(0.0, step.y));
  float lumD = luma(centre - vec2(0.0, step.y));
  return vec2(lumR - lumL, lumU - lumD);
}

vec3 readCross(vec2 centre, vec2 step, out vec2 gradient) {
  gradient = crossGradient(centre, step);
  return texture(InputTexture, centre).rgb;
}

float toneCurve(float lum, vec2 gradient) {
  float edge = abs(gradient.x) + abs(gradient.y);
  lum = lum + edge * tone.y * 2.0;
  lum = clamp((lum - 0.5) * tone.x + 0.5, 0.0, 1.0);
  return tone.z > 0.5 ? 1.0 - lum : lum;
}

// Mode 1 colours the glyph by its cell, rotated per pixel; every other mode by the fixed
// colour, already rotated once per frame.
vec3 glyphColor(vec3 cellColor) {
  vec3 sourceColor = cellColor * 1.5;
  vec3 rotated = vec3(dot(sourceColor, hueRed.xyz), dot(sourceColor, hueGreen.xyz),
                      dot(sourceColor, hueBlue.xyz));
  vec3 fixedColor = vec3(hueRed.w, hueGreen.w, hueBlue.w);
  return modes.x != 0 ? (modes.y != 0 ? rotated : sourceColor) : fixedColor;
}
)glsl";

}  // namespace glsl
