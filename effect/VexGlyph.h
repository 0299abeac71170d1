// The second effect: VexASCII's character grid and more in one shader pass — six glyph sets
// (Classic, Dense and Custom from a 5x7 font atlas, and the Blocks, Sextants and Braille dot
// sets), edge lines, average sampling, four backgrounds and a beat pulse. With the new
// parameters at Classic, Centre, 0, Classic and 0 it draws with VexASCII's own program, so its
// pixels are VexASCII's. Parameters are declared once in kParameters; GL objects exist between
// InitGL and ShutdownGL only; the Characters text is parsed when it is set, never per frame.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "effect/ClassicFrame.h"
#include "effect/GlyphShaders.h"
#include "framework/CFFGLPlugin.h"
#include "gltoolkit/ScreenQuad.h"
#include "gltoolkit/ShaderProgram.h"

class VexGlyph : public CFFGLPlugin {
 public:
  // Parameter ids as the host sees them.
  enum ParameterId : std::uint32_t {
    kCharSize = 0,
    kColorMode = 1,
    kEdgeBoost = 2,
    kInvert = 3,
    kBlend = 4,
    kContrast = 5,
    kHueShift = 6,
    kGlyphSet = 7,
    kCharacters = 8,
    kEdgeLines = 9,
    kSampling = 10,
    kBackground = 11,
    kBeatPulse = 12,
    kParameterCount = 13,
  };
  enum GlyphSetElement : std::int32_t { kClassic, kDense, kBlocks, kSextants, kBraille, kCustom };
  enum BackgroundElement : std::int32_t { kClassicBackground, kBlack, kDimSource, kTransparent };

  VexGlyph();
  ~VexGlyph() override = default;

  // Makes one instance for the registration record; kFailure and null when none could be made.
  static std::uint32_t Create(CFFGLPlugin** instance);

  // The option element a stored value selects: value + 0.5 truncated, saturated to the
  // elements; NaN selects element 0.
  static std::int32_t OptionElement(float value, std::int32_t elementCount);
  // Beat Pulse * (1 - beat phase), beat phase = fract(bar phase * 4); a non-finite bar phase
  // counts as the start of a beat.
  static float PulseAt(float beatPulse, float barPhase);

  // Builds VexASCII's program and every variant of VexGlyph's own, the quad and the glyph atlas;
  // logs "VexGlyph v1.0: InitGL OK" or the failing step.
  std::uint32_t InitGL(const ViewportRect* viewport) override;
  std::uint32_t ShutdownGL() override;
  // The float-valued parameters are bound to their fields (the base class stores any value
  // unchanged). Characters: keeps the text (null as empty; at most the parser's byte limit, cut at
  // a character boundary), parses it into the Custom ramp and writes the parser's log lines once
  // per change of text. Refuses other ids.
  std::uint32_t ApplyTextParameter(std::uint32_t id, const char* text) override;
  // Characters: the text as kept; kFailureWord for other ids.
  HostWord ReadTextParameter(std::uint32_t id) override;
  // Draws the first input into frame->hostFramebuffer over the texture's allocated size.
  // kFailure, with no GL call, when there is no first input.
  std::uint32_t RenderFrame(const FrameInput* frame) override;

 private:
  struct OptionList {
    const char* const* names;
    std::uint32_t count;
  };
  // One row per parameter: what the host sees of it and the field the constructor binds to it
  // (none for the text parameter, which ApplyTextParameter parses).
  struct Parameter {
    ParameterId id;
    const char* name;
    std::uint32_t type;
    float defaultValue;
    float VexGlyph::*field;
    OptionList options;  // names of the option elements (values 0, 1, ...); none for Color Mode
  };
  static const Parameter kParameters[kParameterCount];

  void DeclareParameters();
  bool ClassicEquivalent(float pulse) const;
  bool BuildPrograms();
  bool BuildAtlas();
  ffglex::ShaderProgram& GlyphShaderFor(std::int32_t set);
  void SetGlyphUniforms(ffglex::ShaderProgram& shader, std::int32_t set, float pulse);

  ffglex::ShaderProgram classicShader;
  // VexGlyph's own program, one per vexglyph::VariantIndex.
  std::array<ffglex::ShaderProgram, vexglyph::kVariantCount> glyphShaders;
  ffglex::ScreenQuad quad;
  std::uint32_t atlasTexture = 0;

  float charSize, colorMode, edgeBoost, invert, blend, contrast, hueShift;
  float glyphSet, edgeLines, sampling, background, beatPulse;
  std::string characters;
  std::array<std::int32_t, 64> customRamp{};
  std::int32_t customCount = 0;
  std::array<std::int32_t, 64> denseRamp{};
  std::int32_t denseCount = 0;
};
