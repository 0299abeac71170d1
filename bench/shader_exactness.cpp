// The effect's tuned fragment stage must give the same bits as the first, straightforward one.
// Renders a range of pictures (noise, gradients, flat greys, odd sizes, a picture smaller than
// its texture, nearest and linear filtering, clamped and repeating edges) with a range of
// settings (defaults, each control across its range and beyond it, random mixes) through both
// programs into RGBA32F targets and requires identical output. The module itself, driven
// through plugMain, must draw the same bits as the reference too. Exit status 0 when all match.
//
//   shader_exactness [FILE.frag]   compares FILE.frag (and FILE.vert when there is one) instead of
//                                  the module's sources
#include <GL/glew.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/ReferenceShader.h"
#include "effect/AsciiShaders.h"

using namespace bench;

namespace {

// One test image. width and height are the picture's size, while hardwareWidth and hardwareHeight
// are the texture that holds it, which may be larger (100x70 in 128x128). sampler picks filtering
// and edge wrapping. ReportDifference uses hardwareWidth to turn a float index back into pixel
// coordinates, so the render target is read at texture size.
struct Picture {
  const char* name;
  std::uint32_t width, height, hardwareWidth, hardwareHeight;
  std::vector<std::uint8_t> pixels;
  SamplerChoice sampler;
};

// Builds an RGBA ramp along x (kind 0), y (kind 1) or the diagonal (any other kind). Red rises
// from 0 to 255, green falls by the same amount, and blue is red times 7 kept to its low 8 bits,
// so it wraps many times. Alpha is 255 everywhere.
std::vector<std::uint8_t> Gradient(std::uint32_t width, std::uint32_t height, int kind) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* texel = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
      // Integer division floors, so the first column is 0 and the last (x = width - 1) exactly
      // 255. In the 131-wide ramp, x = 65 gives 65 * 255 / 130 = 127, so green is 128 and blue is
      // 889 & 255 = 121.
      const std::uint32_t along = kind == 0   ? x * 255 / (width - 1)
                                  : kind == 1 ? y * 255 / (height - 1)
                                              : (x + y) * 255 / (width + height - 2);
      texel[0] = static_cast<std::uint8_t>(along);
      texel[1] = static_cast<std::uint8_t>(255 - along);
      texel[2] = static_cast<std::uint8_t>((along * 7) & 255);
      texel[3] = 255;
    }
  }
  return pixels;
}

std::vector<std::uint8_t> Flat(std::uint32_t width, std::uint32_t height, std::uint8_t level) {
  // Every byte starts at level, including alpha.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, level);
  // Indices 3, 7, 11 and so on are the alpha bytes; setting them to 255 makes the grey opaque
  // while red, green and blue stay equal to level.
  for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  return pixels;
}

// Fourteen pictures, each drawn with every setting from Settings. Several sit inside a larger
// texture, and the texture sizes mix powers of two with others such as 1023x777. The four
// SamplerChoice values cover linear and nearest filtering with clamped, repeating and mirrored
// edges.
std::vector<Picture> Pictures() {
  const SamplerChoice linearClamp{GL_LINEAR, GL_CLAMP_TO_EDGE};
  const SamplerChoice nearestClamp{GL_NEAREST, GL_CLAMP_TO_EDGE};
  const SamplerChoice linearRepeat{GL_LINEAR, GL_REPEAT};
  const SamplerChoice nearestMirror{GL_NEAREST, GL_MIRRORED_REPEAT};
  std::vector<Picture> pictures;
  pictures.push_back({"noise 64x64", 64, 64, 64, 64, NoisePixels(64, 64, 1), linearClamp});
  pictures.push_back({"noise 64x64 nearest", 64, 64, 64, 64, NoisePixels(64, 64, 2), nearestClamp});
  pictures.push_back({"noise 97x61 repeat", 97, 61, 97, 61, NoisePixels(97, 61, 3), linearRepeat});
  pictures.push_back(
      {"noise 100x70 in 128x128", 100, 70, 128, 128, NoisePixels(100, 70, 4), linearClamp});
  pictures.push_back(
      {"noise 33x47 in 64x64 mirror", 33, 47, 64, 64, NoisePixels(33, 47, 5), nearestMirror});
  pictures.push_back(
      {"horizontal gradient 131x37", 131, 37, 131, 37, Gradient(131, 37, 0), linearClamp});
  pictures.push_back(
      {"vertical gradient 45x90", 45, 90, 45, 90, Gradient(45, 90, 1), nearestClamp});
  pictures.push_back({"diagonal gradient 200x120 in 256x128", 200, 120, 256, 128,
                      Gradient(200, 120, 2), linearClamp});
  pictures.push_back({"black 40x40", 40, 40, 40, 40, Flat(40, 40, 0), linearClamp});
  pictures.push_back({"white 40x40", 40, 40, 40, 40, Flat(40, 40, 255), linearClamp});
  pictures.push_back({"grey 140 40x40", 40, 40, 40, 40, Flat(40, 40, 140), linearClamp});
  pictures.push_back({"noise 1x1", 1, 1, 1, 1, NoisePixels(1, 1, 6), linearClamp});
  pictures.push_back({"noise 1280x720 in 2048x1024", 1280, 720, 2048, 1024,
                      NoisePixels(1280, 720, 8), linearClamp});
  pictures.push_back({"noise 1000x600 in 1023x777", 1000, 600, 1023, 777,
                      NoisePixels(1000, 600, 10), linearClamp});
  return pictures;
}

// Uniform in [0, 1), from a fixed sequence.
float RandomUnit() {
  // The state is shared by every call, from Settings and Sweeps alike, so the values each one gets
  // depend on call order. main builds Settings before Sweeps, and reordering them or adding a call
  // shifts every later value. The update wraps mod 2^32 by unsigned arithmetic, and the top 24
  // bits over 2^24 give at most (2^24 - 1) / 2^24, just under 1.
  static std::uint32_t state = 12345u;
  state = state * 1664525u + 1013904223u;
  return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
}

// Many values of one control at a time, for a small picture: the per-frame values that the
// tuned shader derives once must come out bit for bit as the per-pixel formulas give them.
std::vector<EffectUniforms> Sweeps(const EffectUniforms& defaults) {
  // Builds 60 rounds of five settings, 300 in all, each changing one control from the defaults.
  // CharSize, Contrast and Blend cover -0.05 to 1.05 and EdgeBoost covers 0 to 2. HueShift covers
  // -0.5 to 1.5 while Color Mode cycles 0, 1, 2, 3 with the round.
  constexpr int kValuesPerControl = 60;
  std::vector<EffectUniforms> settings;
  for (int i = 0; i < kValuesPerControl; ++i) {
    EffectUniforms setting = defaults;
    setting.charSize = RandomUnit() * 1.1f - 0.05f;
    settings.push_back(setting);
    setting = defaults;
    setting.contrast = RandomUnit() * 1.1f - 0.05f;
    settings.push_back(setting);
    setting = defaults;
    setting.edgeBoost = RandomUnit() * 2.0f;
    settings.push_back(setting);
    setting = defaults;
    setting.blend = RandomUnit() * 1.1f - 0.05f;
    settings.push_back(setting);
    setting = defaults;
    setting.hueShift = RandomUnit() * 2.0f - 0.5f;
    setting.colorMode = i % 4;
    settings.push_back(setting);
  }
  return settings;
}

// Returns 67 settings: the defaults, then 32 single-control values including zero, range ends and
// points beyond them (CharSize 5.0 and -0.1, Blend 2.0 and -1.0). Next come ten Color Mode cases,
// then 24 random mixes.
std::vector<EffectUniforms> Settings(const EffectUniforms& defaults) {
  std::vector<EffectUniforms> settings;
  settings.push_back(defaults);
  // Takes a pointer to a float member and pushes one copy of the defaults per value with just that
  // member changed. ColorMode is an int32, so the loop below varies it instead.
  auto vary = [&](auto member, std::initializer_list<float> values) {
    for (float value : values) {
      EffectUniforms setting = defaults;
      setting.*member = value;
      settings.push_back(setting);
    }
  };
  vary(&EffectUniforms::charSize, {0.0f, 0.01f, 0.5f, 0.77f, 1.0f, 5.0f, -0.1f});
  vary(&EffectUniforms::edgeBoost, {0.0f, 1.0f, 0.123f, 3.0f});
  vary(&EffectUniforms::invert, {1.0f, 0.5f, 0.5000001f});
  vary(&EffectUniforms::blend, {0.0f, 0.5f, 0.731f, 2.0f, -1.0f});
  vary(&EffectUniforms::contrast, {0.0f, 1.0f, 0.61f, -0.5f});
  // Close pairs such as 0.001 and 0.0010001 (and 0.5 and 0.5000001 for Invert), plus the tiny
  // 1.0e-7, put values only a few float steps apart through both programs.
  vary(&EffectUniforms::hueShift,
       {0.001f, 0.0010001f, 0.25f, 0.5f, 0.8123f, 1.0f, 3.7f, -0.3f, 1.0e-7f});
  // Color Modes 1 to 3 plus -1 and 7, each with no hue shift and with 0.37.
  for (std::int32_t mode : {1, 2, 3, -1, 7}) {
    for (float hue : {0.0f, 0.37f}) {
      EffectUniforms setting = defaults;
      setting.colorMode = mode;
      setting.hueShift = hue;
      settings.push_back(setting);
    }
  }
  // Random mixes of every control, in and beyond their ranges.
  auto next = RandomUnit;
  for (int i = 0; i < 24; ++i) {
    EffectUniforms setting;
    setting.charSize = next() * 1.2f - 0.1f;
    // next() * 5 lies in [0, 5) and truncates to 0 through 4, so Color Mode lands in -1 to 3.
    setting.colorMode = static_cast<std::int32_t>(next() * 5.0f) - 1;
    setting.edgeBoost = next() * 1.5f;
    setting.invert = next();
    setting.blend = next() * 1.2f - 0.1f;
    setting.contrast = next();
    // Takes one random value when the first is below 0.3 and two otherwise, so the mixes use a
    // varying count from the shared sequence. About 30% of mixes get no hue shift.
    setting.hueShift = next() < 0.3f ? 0.0f : next() * 1.5f;
    settings.push_back(setting);
  }
  return settings;
}

std::string Describe(const EffectUniforms& u) {
  char text[200];
  // The 200-byte buffer holds the text, and snprintf truncates anything longer.
  std::snprintf(text, sizeof text,
                "CharSize %g ColorMode %d EdgeBoost %g Invert %g Blend %g Contrast %g HueShift %g",
                u.charSize, u.colorMode, u.edgeBoost, u.invert, u.blend, u.contrast, u.hueShift);
  return text;
}

// A colour outside anything the effect draws (its channels are sums and products of values in
// 0 to 1 and of the controls, here all within -1 to 5).
constexpr float kNeverDrawn[4] = {-12345.0f, 23456.0f, -34567.0f, 45678.0f};

void ClearTarget(const Surface& surface, const float (&color)[4]) {
  // Clears colour attachment 0 of the surface's framebuffer and leaves framebuffer 0 bound
  // afterwards.
  glBindFramebuffer(GL_FRAMEBUFFER, surface.framebuffer);
  glClearBufferfv(GL_COLOR, 0, color);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Index of the first differing float, or -1.
long FirstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Compares bit patterns rather than using ==, so -0.0 against 0.0 counts as a difference and
    // NaNs with equal bits match. b is indexed by a's size, so both vectors must be read from the
    // same target.
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<long>(i);
  }
  return -1;
}

bool ReportDifference(const char* what, const Picture& picture, const EffectUniforms& setting,
                      const std::vector<float>& expected, const std::vector<float>& actual) {
  const long at = FirstDifference(expected, actual);
  if (at < 0) return true;
  // Four floats per pixel and rows of hardwareWidth pixels. With a 64-wide texture, index 1030 is
  // pixel 257, printed as (1, 4) channel 2.
  const long pixel = at / 4;
  std::printf("DIFFERS (%s): %s, %s: pixel (%ld, %ld) channel %ld: %.9g expected, %.9g\n", what,
              picture.name, Describe(setting).c_str(), pixel % picture.hardwareWidth,
              pixel / picture.hardwareWidth, at % 4, expected[static_cast<std::size_t>(at)],
              actual[static_cast<std::size_t>(at)]);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  glcontext::GLSession gl;
  std::string error;
  if (!gl.Start(&error)) {
    std::fprintf(stderr, "shader_exactness: no GL context: %s\n", error.c_str());
    return 1;
  }
  std::string vertexSource = vexascii::kVertexShaderSource;
  std::string fragmentSource = vexascii::kFragmentShaderSource;
  // With a path argument, ReadShaderPair replaces both built-in sources. The module is still
  // loaded, but only for its parameter catalogue, and the module pass below is skipped.
  if (argc > 1 && !ReadShaderPair(argv[1], &vertexSource, &fragmentSource)) {
    std::fprintf(stderr, "shader_exactness: cannot read %s\n", argv[1]);
    return 1;
  }
  DirectProgram reference, candidate;
  if (!reference.Build(kReferenceVertexSource, kReferenceFragmentSource, &error)) {
    std::fprintf(stderr, "shader_exactness: the reference does not build: %s\n", error.c_str());
    return 1;
  }
  if (!candidate.Build(vertexSource.c_str(), fragmentSource.c_str(), &error)) {
    std::fprintf(stderr, "shader_exactness: the candidate does not build: %s\n", error.c_str());
    return 1;
  }
  // The module's catalogue gives the parameters and their defaults even when only a candidate
  // shader is compared.
  Module module;
  EffectParameters parameters;
  const bool withModule = argc <= 1;
  // FindEffectParameters fills parameters.defaults, which both Settings and Sweeps start from.
  if (!module.Load(BuiltModulePath(), &error) ||
      !FindEffectParameters(module, &parameters, &error)) {
    std::fprintf(stderr, "shader_exactness: cannot load the module: %s\n", error.c_str());
    return 1;
  }

  const std::vector<EffectUniforms> settings = Settings(parameters.defaults);
  int compared = 0, differing = 0;
  {
    // Sweeps' 300 settings are drawn only on this picture, 53x41 inside a 64x48 texture with
    // linear clamped sampling.
    const Picture picture{"noise 53x41 in 64x48",
                          53,
                          41,
                          64,
                          48,
                          NoisePixels(53, 41, 12),
                          SamplerChoice{GL_LINEAR, GL_CLAMP_TO_EDGE}};
    Surface surface = MakeSurface(picture.width, picture.height, picture.hardwareWidth,
                                  picture.hardwareHeight, picture.pixels, true, picture.sampler);
    for (const EffectUniforms& setting : Sweeps(parameters.defaults)) {
      // Both programs render into the one target, so each reference result is read back before the
      // candidate's draw overwrites it.
      reference.Draw(surface, setting);
      const std::vector<float> expected = ReadTarget(surface);
      candidate.Draw(surface, setting);
      ++compared;
      if (!ReportDifference("shader", picture, setting, expected, ReadTarget(surface))) ++differing;
    }
    DeleteSurface(&surface);
  }
  for (const Picture& picture : Pictures()) {
    Surface surface = MakeSurface(picture.width, picture.height, picture.hardwareWidth,
                                  picture.hardwareHeight, picture.pixels, true, picture.sampler);
    for (const EffectUniforms& setting : settings) {
      reference.Draw(surface, setting);
      const std::vector<float> expected = ReadTarget(surface);
      candidate.Draw(surface, setting);
      ++compared;
      if (!ReportDifference("shader", picture, setting, expected, ReadTarget(surface))) ++differing;
    }
    // Each picture gets its own module instance sized to its texture, drawing into the same
    // surface the programs used.
    if (withModule) {
      // The module sends Color Mode as the parameter + 0.5, truncated; whole numbers go through.
      void* instance = module.CreateInstance(picture.hardwareWidth, picture.hardwareHeight);
      if (!instance) {
        std::fprintf(stderr, "shader_exactness: CreateInstance failed\n");
        return 1;
      }
      const TextureInfo* textures[] = {&surface.input};
      const FrameInput frame{1, 0, textures, surface.framebuffer};
      // Takes every seventh setting: indices 0, 7, and so on up to 63 of the 67, ten in all,
      // before skips.
      for (std::size_t i = 0; i < settings.size(); i += 7) {
        const EffectUniforms& setting = settings[i];
        // Per the note above, -1 would be sent as -0.5, which truncates toward zero to 0. The
        // module would then draw mode 0 where the reference draws -1, so these settings are
        // skipped.
        if (setting.colorMode < 0) continue;
        // The write result is kept and checked after the draw, so a failed write counts as one
        // differing render and the run goes on.
        const bool written = WriteUniforms(module, instance, parameters, setting);
        reference.Draw(surface, setting);
        const std::vector<float> expected = ReadTarget(surface);
        // The reference's picture is wiped first, so a module that draws nothing cannot pass.
        ClearTarget(surface, kNeverDrawn);
        const std::uint32_t drawn = module.DrawFrame(instance, &frame);
        ++compared;
        // Either failure counts once and skips the pixel comparison, whose cleared colour would
        // differ anyway.
        if (!written || drawn != kSuccess) {
          std::printf("FAILED (module): %s, %s: %s\n", picture.name, Describe(setting).c_str(),
                      written ? "DrawFrame failed" : "WriteParameter failed");
          ++differing;
        } else if (!ReportDifference("module", picture, setting, expected, ReadTarget(surface))) {
          ++differing;
        }
      }
      // The instance is destroyed before DeleteSurface frees the textures it drew with.
      module.DestroyInstance(instance);
    }
    DeleteSurface(&surface);
  }
  std::printf("shader_exactness: %d renders compared, %d differ\n", compared, differing);
  // A pass also needs no pending GL error. Any mismatch, or an error raised anywhere in the run,
  // gives exit status 1.
  return differing == 0 && glGetError() == GL_NO_ERROR ? 0 : 1;
}
