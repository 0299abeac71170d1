// VexGlyph's frames as a host draws them: its Classic look against VexASCII's pixels with random
// settings and sizes (both modules in one context), every other look against the CPU model
// pixel for pixel, out-of-range options against the element they saturate to, the Characters
// text as kept and logged, and the beat pulse from the host's tempo.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "effect/CharacterList.h"
#include "effect/GlyphFont.h"
#include "tests/model/GlyphModel.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/LoadedModule.h"

using namespace testsupport;

namespace {

// Parameter ids, as the host sees them (shared with VexASCII up to 6).
enum : std::uint32_t {
  kCharSize,
  kColorMode,
  kEdgeBoost,
  kInvert,
  kBlend,
  kContrast,
  kHueShift,
  kGlyphSet,
  kCharacters,
  kEdgeLines,
  kSampling,
  kBackground,
  kBeatPulse
};
constexpr std::uint32_t kVexAsciiSpeed = 7;

// GPU and model may differ by float rounding in the colour arithmetic, as in the classic
// pixel test; results that hang on a decision within the model's hair are excluded, and at
// most this many of those may differ.
constexpr float kColorTolerance = 2e-4f;
constexpr int kMaxBoundaryMismatches = 8;

using Pattern = std::function<std::array<std::uint8_t, 4>(std::uint32_t x, std::uint32_t y)>;

Pattern Flat(std::uint8_t value) {
  return [value](std::uint32_t, std::uint32_t) {
    return std::array<std::uint8_t, 4>{value, value, value, 255};
  };
}
// Colour ramps with an alpha ramp, so Transparent's mix with the input's alpha shows.
Pattern Gradient() {
  return [](std::uint32_t x, std::uint32_t y) {
    return std::array<std::uint8_t, 4>{
        static_cast<std::uint8_t>(x * 4 % 256), static_cast<std::uint8_t>(y * 4 % 256),
        static_cast<std::uint8_t>((x * 7 + y * 3) % 256), static_cast<std::uint8_t>(255 - x * 2)};
  };
}
// A white disc and a white diagonal half on black: vertical, horizontal and diagonal edges.
Pattern Edges() {
  return [](std::uint32_t x, std::uint32_t y) {
    const int dx = static_cast<int>(x) - 24, dy = static_cast<int>(y) - 40;
    const bool white = dx * dx + dy * dy < 300 || x + y > 110;
    const std::uint8_t v = white ? 255 : 0;
    return std::array<std::uint8_t, 4>{v, v, v, 255};
  };
}
Pattern Noise(std::uint32_t seed) {
  return [seed](std::uint32_t x, std::uint32_t y) {
    std::uint32_t h = (x * 73856093u) ^ (y * 19349663u) ^ (seed * 83492791u);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(h),
                                       static_cast<std::uint8_t>(h >> 8),
                                       static_cast<std::uint8_t>(h >> 16), 255};
  };
}

struct Input {
  std::uint32_t width, height, hardwareWidth, hardwareHeight;
  Pattern pattern;
};

// The whole allocated area: the pattern inside the picture, opaque magenta beyond it.
std::vector<std::uint8_t> TextureBytes(const Input& input) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t y = 0; y < input.hardwareHeight; ++y) {
    for (std::uint32_t x = 0; x < input.hardwareWidth; ++x) {
      const bool inside = x < input.width && y < input.height;
      const auto texel =
          inside ? input.pattern(x, y) : std::array<std::uint8_t, 4>{255, 0, 255, 255};
      bytes.insert(bytes.end(), texel.begin(), texel.end());
    }
  }
  return bytes;
}

// Every parameter of a frame, at the module's defaults unless a case says otherwise.
struct Settings {
  float shared[7] = {0.3f, 0.0f, 0.3f, 0.0f, 1.0f, 0.3f, 0.0f};  // ids 0-6
  float glyphSet = 0.0f;
  const char* characters = " .:-=+*#%@";
  float edgeLines = 0.0f, sampling = 0.0f, background = 0.0f, beatPulse = 0.0f;
  float barPhase = 0.0f;  // sent with SendTempo before the frame
};

class GlyphFrames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    if (!EnsureGLContext(&error)) {
      contextError = new std::string(error);
      return;
    }
    glyph = new LoadedModule(GlyphModulePath());
    ascii = new LoadedModule(VexModulePath());
    glyph->CaptureLog();
    if (glyph->ok()) glyphInstance = glyph->CreateInstance(64, 64);
    if (ascii->ok()) asciiInstance = ascii->CreateInstance(64, 64);
  }
  static void TearDownTestSuite() {
    if (glyphInstance) glyph->Call(FunctionCode::DestroyInstance, 0, glyphInstance);
    if (asciiInstance) ascii->Call(FunctionCode::DestroyInstance, 0, asciiInstance);
    glyphInstance = asciiInstance = nullptr;
    for (LoadedModule* module : {glyph, ascii}) {
      if (module && module->ok()) module->Call(FunctionCode::ReleaseModule);
      delete module;
    }
    glyph = ascii = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(contextError, nullptr) << "no OpenGL 4.1 context: " << *contextError;
    ASSERT_TRUE(glyph->ok()) << glyph->error();
    ASSERT_TRUE(ascii->ok()) << ascii->error();
    ASSERT_NE(glyphInstance, nullptr);
    ASSERT_NE(asciiInstance, nullptr);
    while (glGetError() != GL_NO_ERROR) {
    }
  }

  static std::uint32_t WriteFloat(const LoadedModule* module, void* instance, std::uint32_t id,
                                  float value) {
    ParameterValueInput record{};
    record.id = id;
    record.value.floatValue = value;
    return LoadedModule::Low(module->Call(FunctionCode::WriteParameter, &record, instance));
  }
  static std::uint32_t WriteText(const char* text) {
    ParameterValueInput record{};
    record.id = kCharacters;
    record.value.text = text;
    return LoadedModule::Low(glyph->Call(FunctionCode::WriteParameter, &record, glyphInstance));
  }
  static std::string ReadText() {
    const HostWord word = glyph->Call(FunctionCode::ReadParameter, kCharacters, glyphInstance);
    return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(word));
  }

  static void ApplyGlyph(const Settings& s) {
    for (std::uint32_t id = 0; id < 7; ++id) WriteFloat(glyph, glyphInstance, id, s.shared[id]);
    WriteFloat(glyph, glyphInstance, kGlyphSet, s.glyphSet);
    WriteText(s.characters);
    WriteFloat(glyph, glyphInstance, kEdgeLines, s.edgeLines);
    WriteFloat(glyph, glyphInstance, kSampling, s.sampling);
    WriteFloat(glyph, glyphInstance, kBackground, s.background);
    WriteFloat(glyph, glyphInstance, kBeatPulse, s.beatPulse);
    TempoInput tempo{120.0f, s.barPhase};
    glyph->Call(FunctionCode::SendTempo, &tempo, glyphInstance);
  }

  // One DrawFrame of `input` into an RGBA32F framebuffer of the texture's allocated size.
  static std::vector<float> Draw(const LoadedModule* module, void* instance, const Input& input) {
    HostTexture texture =
        MakeInputTexture(input.width, input.height, input.hardwareWidth, input.hardwareHeight, {});
    const std::vector<std::uint8_t> bytes = TextureBytes(input);
    glBindTexture(GL_TEXTURE_2D, texture.name);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(input.hardwareWidth),
                    static_cast<GLsizei>(input.hardwareHeight), GL_RGBA, GL_UNSIGNED_BYTE,
                    bytes.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    Framebuffer target =
        MakeFramebuffer(input.hardwareWidth, input.hardwareHeight, ColorFormat::kRGBA32F);
    const TextureInfo* textures[] = {&texture.info};
    FrameInput frame{1, 0, textures, target.framebuffer};
    EXPECT_EQ(LoadedModule::Low(module->Call(FunctionCode::DrawFrame, &frame, instance)), kSuccess);
    std::vector<float> pixels = ReadPixels(target);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    DeleteFramebuffer(&target);
    DeleteTexture(&texture);
    return pixels;
  }
  static std::vector<float> DrawGlyph(const Input& input, const Settings& settings) {
    ApplyGlyph(settings);
    return Draw(glyph, glyphInstance, input);
  }

  static std::string* contextError;
  static LoadedModule* glyph;
  static LoadedModule* ascii;
  static void* glyphInstance;
  static void* asciiInstance;
};

std::string* GlyphFrames::contextError = nullptr;
LoadedModule* GlyphFrames::glyph = nullptr;
LoadedModule* GlyphFrames::ascii = nullptr;
void* GlyphFrames::glyphInstance = nullptr;
void* GlyphFrames::asciiInstance = nullptr;

// --- Classic is VexASCII -------------------------------------------------------------------------

// Random shared values (inside and beyond their ranges), sizes (odd ones, and pictures smaller
// than their textures) and VexASCII's Speed: with the new parameters at Classic, Centre, 0,
// Classic and 0 not one pixel differs, whatever the host's tempo.
TEST_F(GlyphFrames, ClassicLookIsVexASCIIsPixels) {
  std::mt19937 random(26);
  std::uniform_real_distribution<float> unit(-0.25f, 1.25f);
  for (int round = 0; round < 16; ++round) {
    const bool padded = round % 2 == 1;
    const auto width = static_cast<std::uint32_t>(1 + random() % 97);
    const auto height = static_cast<std::uint32_t>(1 + random() % 71);
    const auto padX = static_cast<std::uint32_t>(padded ? random() % 40 : 0);
    const auto padY = static_cast<std::uint32_t>(padded ? random() % 30 : 0);
    const Input input{width, height, width + padX, height + padY,
                      Noise(static_cast<std::uint32_t>(round))};
    Settings settings;
    for (float& value : settings.shared) value = unit(random);
    settings.shared[kColorMode] = static_cast<float>(random() % 5) - 0.5f + unit(random) * 0.4f;
    settings.shared[kInvert] = static_cast<float>(random() % 2);
    settings.barPhase = unit(random);
    for (std::uint32_t id = 0; id < 7; ++id) {
      WriteFloat(ascii, asciiInstance, id, settings.shared[id]);
    }
    WriteFloat(ascii, asciiInstance, kVexAsciiSpeed, unit(random));
    SCOPED_TRACE(::testing::Message()
                 << "round " << round << ": " << width << "x" << height << " in "
                 << input.hardwareWidth << "x" << input.hardwareHeight);
    EXPECT_EQ(DrawGlyph(input, settings), Draw(ascii, asciiInstance, input));
  }
}

// --- Looks against the model ---------------------------------------------------------------------

struct LookCase {
  const char* name;
  Input input;
  Settings settings;
  // Further facts about the frame stated outright, beside the model comparison.
  std::function<void(const std::vector<float>& pixels, const Input& input)> facts = nullptr;
};

std::ostream& operator<<(std::ostream& out, const LookCase& c) {
  return out << c.name;
}

Settings With(std::function<void(Settings&)> change) {
  Settings settings;
  change(settings);
  return settings;
}

// The glyphs Custom or Dense draws for these settings.
std::vector<unsigned char> RampOf(const Settings& s) {
  if (s.glyphSet == 1.0f) {
    const std::vector<char>& dense = glyphfont::DenseRamp();
    return {dense.begin(), dense.end()};
  }
  return {s.characters, s.characters + std::strlen(s.characters)};
}

model::GlyphUniforms UniformsOf(const Settings& s) {
  model::GlyphUniforms u;
  u.classic = {s.shared[0], static_cast<std::int32_t>(s.shared[1] + 0.5f),
               s.shared[2], s.shared[3],
               s.shared[4], s.shared[5],
               s.shared[6]};
  u.glyphSet = static_cast<int>(s.glyphSet);
  u.ramp = RampOf(s);
  u.sampling = static_cast<int>(s.sampling);
  u.background = static_cast<int>(s.background);
  u.edgeLines = s.edgeLines;
  // The pulse as the host's bar phase gives it: (1 - fract(4 * phase)) * Beat Pulse.
  const double beats = 4.0 * s.barPhase;
  u.pulse = s.beatPulse * static_cast<float>(1.0 - (beats - std::floor(beats)));
  return u;
}

model::Picture ModelPicture(const Input& input) {
  model::Picture picture{input.width, input.height, input.hardwareWidth, input.hardwareHeight, {}};
  for (std::uint8_t byte : TextureBytes(input)) picture.rgba.push_back(byte / 255.0f);
  return picture;
}

// Share of the frame's pixels that are lit in green (the default colour) above the background.
float InkShare(const std::vector<float>& pixels) {
  int lit = 0;
  for (std::size_t i = 0; i < pixels.size(); i += 4) lit += pixels[i + 1] > 0.05f;
  return static_cast<float>(lit) / static_cast<float>(pixels.size() / 4);
}

// Flat greys with plain brightness (no contrast, no edge boost) dithered into Blocks: the share
// of lit dot area follows the grey.
Settings PlainBlocks(float background = 0.0f) {
  return With([background](Settings& s) {
    s.glyphSet = 2.0f;
    s.shared[kContrast] = 0.0f;
    s.shared[kEdgeBoost] = 0.0f;
    s.background = background;
  });
}

// The tables are built when the suite is listed. GCC 12 draws a false maybe-uninitialized
// warning from the std::function members of a table this long, static or not.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The glyph sets, each on a picture that shows it.
std::vector<LookCase> SetCases() {
  return {
      {"DenseOnGradient", {64, 64, 64, 64, Gradient()}, With([](Settings& s) { s.glyphSet = 1; })},
      {"CustomOnGradientBigCells", {64, 64, 64, 64, Gradient()}, With([](Settings& s) {
         s.glyphSet = 5;
         s.characters = " .oO@";
         s.shared[kCharSize] = 0.8f;
       })},
      {"ClassicSetOnBlackBackground", {64, 64, 64, 64, Gradient()}, With([](Settings& s) {
         s.background = 1;
       })},
      {"BlocksQuarterGrey",
       {64, 64, 64, 64, Flat(64)},
       PlainBlocks(1.0f),
       [](const std::vector<float>& pixels, const Input&) {
         EXPECT_NEAR(InkShare(pixels), 0.25f, 0.05f);
       }},
      {"BlocksThreeQuarterGrey",
       {64, 64, 64, 64, Flat(191)},
       PlainBlocks(1.0f),
       [](const std::vector<float>& pixels, const Input&) {
         EXPECT_NEAR(InkShare(pixels), 0.75f, 0.05f);
       }},
      {"SextantsOnNoiseSmallerPicture", {45, 37, 64, 48, Noise(3)}, With([](Settings& s) {
         s.glyphSet = 3;
       })},
      {"BrailleOnGradientSourceColour", {64, 64, 64, 64, Gradient()}, With([](Settings& s) {
         s.glyphSet = 4;
         s.shared[kCharSize] = 0.6f;
         s.shared[kColorMode] = 1.0f;
       })},
  };
}

// Edge lines and average sampling over the sets.
std::vector<LookCase> LineAndSamplingCases() {
  return {
      {"EdgeLinesOnClassicSet", {64, 64, 64, 64, Edges()}, With([](Settings& s) {
         s.edgeLines = 0.8f;
       })},
      {"EdgeLinesOnBlocksHueShifted", {64, 64, 64, 64, Edges()}, With([](Settings& s) {
         s.glyphSet = 2;
         s.edgeLines = 0.6f;
         s.shared[kHueShift] = 0.3f;
       })},
      {"AverageDenseOnNoise", {64, 64, 64, 64, Noise(7)}, With([](Settings& s) {
         s.glyphSet = 1;
         s.sampling = 1;
       })},
      {"AverageBrailleOnNoise", {64, 64, 64, 64, Noise(8)}, With([](Settings& s) {
         s.glyphSet = 4;
         s.sampling = 1;
       })},
  };
}

// The backgrounds, inversion, the transparent background's alpha, and the beat pulse.
std::vector<LookCase> BackgroundAndPulseCases() {
  return {
      {"DimSourceInverted", {64, 64, 64, 64, Gradient()}, With([](Settings& s) {
         s.background = 2;
         s.shared[kInvert] = 1.0f;
       })},
      {"TransparentBlendsWithInputAlpha", {64, 64, 64, 64, Gradient()}, With([](Settings& s) {
         s.glyphSet = 1;
         s.background = 3;
         s.shared[kBlend] = 0.6f;
       })},
      {"TransparentAlphaZeroOffInk",
       {64, 64, 64, 64, Flat(140)},
       With([](Settings& s) { s.background = 3; }),
       [](const std::vector<float>& pixels, const Input&) {
         for (std::size_t i = 0; i < pixels.size(); i += 4) {
           const bool ink = pixels[i + 1] > 0.0f;
           ASSERT_EQ(pixels[i + 3], ink ? 1.0f : 0.0f) << "pixel " << i / 4;
         }
       }},
      {"PulseEarlyInTheBeat", {64, 64, 64, 64, Gradient()}, With([](Settings& s) {
         s.beatPulse = 0.5f;
         s.barPhase = 0.3f;  // beat phase 0.2
       })},
      {"PulseOnBraille",
       {64, 64, 64, 64, Flat(40)},
       With([](Settings& s) {
         s.glyphSet = 4;
         s.beatPulse = 1.0f;
         s.barPhase = 0.5f;  // beat phase 0: the full pulse
       }),
       [](const std::vector<float>& pixels, const Input&) {
         EXPECT_GT(InkShare(pixels), 0.3f) << "a dark grey fully pulsed lights every dot";
       }},
  };
}

std::vector<LookCase> LookCaseTable() {
  std::vector<LookCase> cases = SetCases();
  for (auto more : {LineAndSamplingCases(), BackgroundAndPulseCases()}) {
    cases.insert(cases.end(), more.begin(), more.end());
  }
  return cases;
}

// The combinations of kind of set (classic table, atlas ramp, dots), sampling and edge lines
// that the looks below leave out: each combination is its own program.
std::vector<LookCase> VariantCaseTable() {
  return {
      {"AverageClassicSetEdgeLines", {64, 64, 64, 64, Edges()}, With([](Settings& s) {
         s.sampling = 1;
         s.edgeLines = 0.7f;
       })},
      {"AverageClassicSetOnNoise", {64, 64, 64, 64, Noise(9)}, With([](Settings& s) {
         s.sampling = 1;
         s.background = 2;
       })},
      {"EdgeLinesOnCustom", {64, 64, 64, 64, Edges()}, With([](Settings& s) {
         s.glyphSet = 5;
         s.characters = " .oO@";
         s.edgeLines = 0.5f;
       })},
      {"AverageDenseEdgeLines", {64, 64, 64, 64, Edges()}, With([](Settings& s) {
         s.glyphSet = 1;
         s.sampling = 1;
         s.edgeLines = 0.6f;
       })},
      {"AverageSextantsEdgeLinesSmallerPicture", {50, 41, 64, 48, Edges()}, With([](Settings& s) {
         s.glyphSet = 3;
         s.sampling = 1;
         s.edgeLines = 0.6f;
         s.shared[kCharSize] = 0.5f;
       })},
  };
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

class LookCases : public GlyphFrames, public ::testing::WithParamInterface<LookCase> {};

TEST_P(LookCases, FrameMatchesTheModel) {
  const LookCase& c = GetParam();
  const std::vector<float> pixels = DrawGlyph(c.input, c.settings);
  const model::Picture picture = ModelPicture(c.input);
  const model::GlyphUniforms uniforms = UniformsOf(c.settings);
  int mismatches = 0, boundaryMismatches = 0;
  std::string firstMismatch;
  for (std::uint32_t y = 0; y < c.input.hardwareHeight; ++y) {
    for (std::uint32_t x = 0; x < c.input.hardwareWidth; ++x) {
      const float* actual = &pixels[(static_cast<std::size_t>(y) * c.input.hardwareWidth + x) * 4];
      const model::GlyphFragment f = model::ShadeGlyph(picture, uniforms, x, y);
      bool near = true;
      for (int k = 0; k < 4; ++k) {
        const float tolerance = kColorTolerance * std::max(1.0f, std::fabs(f.rgba[k]));
        if (!(std::fabs(actual[k] - f.rgba[k]) <= tolerance)) near = false;
      }
      if (near) continue;
      if (f.nearBoundary) {
        ++boundaryMismatches;
        continue;
      }
      if (mismatches++ == 0) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "first at (%u, %u): got (%g, %g, %g, %g), model (%g, %g, %g, %g) %s", x, y,
                      actual[0], actual[1], actual[2], actual[3], f.rgba[0], f.rgba[1], f.rgba[2],
                      f.rgba[3], f.ink ? "ink" : "no ink");
        firstMismatch = text;
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << firstMismatch;
  EXPECT_LE(boundaryMismatches, kMaxBoundaryMismatches);
  if (c.facts) c.facts(pixels, c.input);
}

INSTANTIATE_TEST_SUITE_P(Looks, LookCases, ::testing::ValuesIn(LookCaseTable()),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Variants, LookCases, ::testing::ValuesIn(VariantCaseTable()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Values out of range -------------------------------------------------------------------------

// An option value outside its elements draws as the nearest element; NaN as element 0. The
// value itself is kept and read back as sent.
TEST_F(GlyphFrames, OptionsSaturateToTheNearestElement) {
  struct Case {
    std::uint32_t id;
    float sent, drawnAs;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {kGlyphSet, 99.0f, 5.0f},    {kGlyphSet, -3.0f, 0.0f},  {kGlyphSet, nan, 0.0f},
      {kGlyphSet, 2.4f, 2.0f},     {kGlyphSet, 1e30f, 5.0f},  {kSampling, 7.0f, 1.0f},
      {kSampling, nan, 0.0f},      {kBackground, 9.0f, 3.0f}, {kBackground, nan, 0.0f},
      {kBackground, -1e30f, 0.0f},
  };
  const Input input{48, 40, 48, 40, Gradient()};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "id " << c.id << " value " << c.sent);
    Settings sent = With([](Settings& s) { s.edgeLines = 0.5f; });
    Settings expected = sent;
    float* field = c.id == kGlyphSet   ? &sent.glyphSet
                   : c.id == kSampling ? &sent.sampling
                                       : &sent.background;
    *field = c.sent;
    (c.id == kGlyphSet   ? expected.glyphSet
     : c.id == kSampling ? expected.sampling
                         : expected.background) = c.drawnAs;
    const std::vector<float> drawn = DrawGlyph(input, sent);
    const float readBack = FloatOf(glyph->Call(FunctionCode::ReadParameter, c.id, glyphInstance));
    EXPECT_TRUE(std::memcmp(&readBack, &c.sent, sizeof readBack) == 0);
    EXPECT_EQ(drawn, DrawGlyph(input, expected));
  }
}

// --- The Characters text -------------------------------------------------------------------------

// The text reads back as set (a null as empty, a text past the parser's limit cut to it); each
// text that needs telling is told once however often it is set again; nothing crashes.
TEST_F(GlyphFrames, CharactersTextIsKeptAndLoggedOnce) {
  const std::string longText(glyphfont::kMaxTextBytes + 500, 'a');
  struct Case {
    const char* name;
    const char* text;
    std::string readBack;
    bool logs;
  };
  const Case cases[] = {
      {"plain ramp", " .oO@", " .oO@", false},
      {"a character the font lacks", " .\xc3\xa9@", " .\xc3\xa9@", true},
      {"nothing drawable", "\xe2\x82\xac", "\xe2\x82\xac", true},
      {"not UTF-8", " .\xff@", " .\xff@", true},
      {"null", nullptr, "", true},
      {"too long", longText.c_str(), longText.substr(0, glyphfont::kMaxTextBytes), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(WriteText("#"), kSuccess);
    LoadedModule::logLines().clear();
    for (int time = 0; time < 3; ++time) {
      ASSERT_EQ(WriteText(c.text), kSuccess);
      EXPECT_EQ(ReadText(), c.readBack);
      EXPECT_EQ(DrawGlyph({16, 16, 16, 16, Flat(200)}, With([&c](Settings& s) {
                            s.glyphSet = 5;
                            s.characters = c.text;
                          }))
                    .size(),
                16u * 16u * 4u);
    }
    const std::size_t lines = LoadedModule::logLines().size();
    EXPECT_EQ(lines > 0, c.logs);
    ASSERT_EQ(WriteText(c.text), kSuccess);
    EXPECT_EQ(LoadedModule::logLines().size(), lines) << "the same text told again";
  }
}

// --- The beat pulse ------------------------------------------------------------------------------

// The same tempo and phase give the same pixels; a later point in the beat gives a dimmer frame
// than its start, and the beat's end what Beat Pulse 0 gives.
TEST_F(GlyphFrames, PulseFollowsTheBeatPhase) {
  const Input input{64, 64, 64, 64, Gradient()};
  auto at = [](float phase, float pulse) {
    return With([phase, pulse](Settings& s) {
      s.glyphSet = 1;
      s.beatPulse = pulse;
      s.barPhase = phase;
    });
  };
  const std::vector<float> start = DrawGlyph(input, at(0.25f, 0.6f));
  EXPECT_EQ(DrawGlyph(input, at(0.25f, 0.6f)), start);
  EXPECT_EQ(DrawGlyph(input, at(0.5f, 0.6f)), start) << "every beat starts alike";
  const std::vector<float> later = DrawGlyph(input, at(0.4f, 0.6f));
  EXPECT_GT(InkShare(start), InkShare(later));
  EXPECT_EQ(DrawGlyph(input, at(0.2499f, 0.0f)), DrawGlyph(input, at(0.0f, 0.0f)));
}

}  // namespace
