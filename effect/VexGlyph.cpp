/*
 * Registers the VEX GLYPH effect and renders it. The constructor binds the parameter table and
 * converts the Dense ramp to atlas glyph indices. InitGL compiles the classic program plus one
 * glyph program per fragment variant, builds a screen quad and uploads the font as an R8 atlas
 * texture. Each frame, when the settings match the Classic look with no beat pulse, RenderFrame
 * draws with the classic program alone; otherwise it picks the variant for the set kind, sampling
 * and edge-line switch and adds the glyph uniforms. The Characters text is held as a string and
 * parsed into a custom ramp whenever it changes.
 */
#include "effect/VexGlyph.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "VexVersion.h"
#include "effect/AsciiShaders.h"
#include "effect/CharacterList.h"
#include "effect/GlyphFont.h"
#include "effect/GlyphShaders.h"
#include "gltoolkit/ScopedBindings.h"
#include "host/HostLog.h"
#include "host/PluginInfo.h"

namespace {

PluginRegistration Registration() {
  PluginRegistration fields;
  fields.factory = VexGlyph::Create;
  fields.identifier = "VG01";
  fields.name = "VEX GLYPH";
  fields.interfaceMajor = 2;
  fields.interfaceMinor = 1;
  fields.pluginMajor = 2;
  fields.pluginMinor = 1;
  fields.pluginType = kPluginTypeEffect;
  fields.description = VEX_GLYPH_DESCRIPTION;
  fields.about = VEX_MODULE_ABOUT;
  return fields;
}
const PluginInfo registration(Registration());

constexpr const char* kGlyphSets[] = {"Classic",  "Dense",   "Blocks",
                                      "Sextants", "Braille", "Custom"};
constexpr const char* kSamplings[] = {"Centre", "Average"};
constexpr const char* kBackgrounds[] = {"Classic", "Black", "Dim Source", "Transparent"};
constexpr const char* kDefaultCharacters = " .:-=+*#%@";

// Atlas glyphs of a list of ASCII codes, at most vexglyph::kMaxRamp of them.
template <typename Codes>
std::int32_t RampOf(const Codes& codes, std::size_t count, std::array<std::int32_t, 64>* ramp) {
  // Codes past the 64th are dropped, and each kept code becomes its atlas glyph index, code minus
  // kFirstCode; the ramp " .:" gives 0, 14, 26.
  const std::size_t used = std::min<std::size_t>(count, vexglyph::kMaxRamp);
  for (std::size_t i = 0; i < used; ++i) {
    (*ramp)[i] = static_cast<std::int32_t>(static_cast<unsigned char>(codes[i])) -
                 static_cast<std::int32_t>(glyphfont::kFirstCode);
  }
  return static_cast<std::int32_t>(used);
}

// The length of `text` up to the parser's byte limit, cut back to a character boundary (a
// UTF-8 continuation byte never starts the cut-off part).
std::size_t KeptLength(const char* text) {
  // Stops at the terminator or at kMaxTextBytes; only when the limit is reached first is there a
  // cut to move.
  std::size_t length = 0;
  while (length < glyphfont::kMaxTextBytes && text[length] != '\0') ++length;
  if (text[length] == '\0') return length;
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  return length;
}

}  // namespace

// Color Mode's names are bound with std::size below; this pins the list at four entries.
static_assert(sizeof(vexascii::kColorModes) / sizeof(vexascii::kColorModes[0]) == 4, "");

// Characters has no field: its value is text, held in characters and handled by ApplyTextParameter
// and ReadTextParameter. The last member gives an option row's names and count.
const VexGlyph::Parameter VexGlyph::kParameters[kParameterCount] = {
    {kCharSize, "Char Size", ParamTypeUnitFloat, 0.3f, &VexGlyph::charSize, {}},
    {kColorMode, "Color Mode", ParamTypeOption, 0.0f, &VexGlyph::colorMode, {}},
    {kEdgeBoost, "Edge Boost", ParamTypeUnitFloat, 0.3f, &VexGlyph::edgeBoost, {}},
    {kInvert, "Invert", ParamTypeBoolean, 0.0f, &VexGlyph::invert, {}},
    {kBlend, "Blend", ParamTypeUnitFloat, 1.0f, &VexGlyph::blend, {}},
    {kContrast, "Contrast", ParamTypeUnitFloat, 0.3f, &VexGlyph::contrast, {}},
    {kHueShift, "Hue Shift", ParamTypeUnitFloat, 0.0f, &VexGlyph::hueShift, {}},
    {kGlyphSet, "Glyph Set", ParamTypeOption, 0.0f, &VexGlyph::glyphSet, {kGlyphSets, 6}},
    {kCharacters, "Characters", ParamTypeText, 0.0f, nullptr, {}},
    {kEdgeLines, "Edge Lines", ParamTypeUnitFloat, 0.0f, &VexGlyph::edgeLines, {}},
    {kSampling, "Sampling", ParamTypeOption, 0.0f, &VexGlyph::sampling, {kSamplings, 2}},
    {kBackground, "Background", ParamTypeOption, 0.0f, &VexGlyph::background, {kBackgrounds, 4}},
    {kBeatPulse, "Beat Pulse", ParamTypeUnitFloat, 0.0f, &VexGlyph::beatPulse, {}},
};

VexGlyph::VexGlyph() : CFFGLPlugin(false) {
  DeclareParameters();
  // The Dense ramp is converted once per instance; after that, only the custom ramp changes.
  const std::vector<char>& dense = glyphfont::DenseRamp();
  denseCount = RampOf(dense, dense.size(), &denseRamp);
  SetMinimumInputs(1);
  SetMaximumInputs(1);
}

void VexGlyph::DeclareParameters() {
  for (const Parameter& parameter : kParameters) {
    if (parameter.id == kCharacters) {
      DeclareParameter(parameter.id, parameter.name, parameter.type, parameter.defaultValue);
      // The text row is declared without a field, then given its default string through the record
      // the declaration made.
      Find(kCharacters)->defaultText = kDefaultCharacters;
      continue;
    }
    float* field = &(this->*parameter.field);
    // Color Mode takes its names from the shared classic list, because its row's option list is
    // empty.
    if (parameter.id == kColorMode) {
      BindOptionParameter(parameter.id, parameter.name, vexascii::kColorModes,
                          std::size(vexascii::kColorModes), parameter.defaultValue, field);
    } else if (parameter.type == ParamTypeOption) {
      BindOptionParameter(parameter.id, parameter.name, parameter.options.names,
                          parameter.options.count, parameter.defaultValue, field);
    } else {
      BindParameter(parameter.id, parameter.name, parameter.type, parameter.defaultValue, field);
    }
  }
}

std::uint32_t VexGlyph::Create(CFFGLPlugin** instance) {
  try {
    *instance = new VexGlyph;
  } catch (const std::bad_alloc&) {
    *instance = nullptr;
  }
  return *instance ? kSuccess : kFailure;
}

// Rounds a host option value to the nearest element index and clamps it. For example, 2.4 becomes
// 2.9 and so 2, 2.6 becomes 3.1 and so 3, and 5.7 with six elements becomes 6.2, so 5. NaN fails
// the self-comparison and, like any value below 0.5, gives 0.
std::int32_t VexGlyph::OptionElement(float value, std::int32_t elementCount) {
  const float rounded = value + 0.5f;
  if (rounded != rounded || rounded < 1.0f) return 0;
  if (rounded >= static_cast<float>(elementCount)) return elementCount - 1;
  return static_cast<std::int32_t>(rounded);
}

// Decays linearly over each quarter of the bar. A bar phase of 0.3 is 1.2 beats, or beat phase
// 0.2, so the pulse is 0.8 times Beat Pulse. A non-finite phase counts as the start of a beat and
// gives the full value.
float VexGlyph::PulseAt(float beatPulse, float barPhase) {
  const float beats = barPhase * 4.0f;
  const float beatPhase = std::isfinite(beats) ? beats - std::floor(beats) : 0.0f;
  return beatPulse * (1.0f - beatPhase);
}

std::uint32_t VexGlyph::InitGL(const ViewportRect* viewport) {
  // Each step returns kFailure with its own log line; objects built by earlier steps are not
  // released here.
  if (!BuildPrograms()) {
    WriteHostLog("VexGlyph: shader compile failed");
    return kFailure;
  }
  if (!quad.Create(false)) {
    WriteHostLog("VexGlyph: quad init failed");
    return kFailure;
  }
  if (!BuildAtlas()) {
    WriteHostLog("VexGlyph: glyph atlas failed");
    return kFailure;
  }
  WriteHostLog("VexGlyph v1.0: InitGL OK");
  this->viewport = *viewport;
  return kSuccess;
}

bool VexGlyph::BuildPrograms() {
  if (!classicShader.Build(vexascii::kVertexShaderSource, vexascii::kFragmentShaderSource)) {
    return false;
  }
  // Every one of the kVariantCount variants is built up front, so RenderFrame never compiles; the
  // first failure stops the loop and fails InitGL.
  for (int index = 0; index < vexglyph::kVariantCount; ++index) {
    const std::string fragment = vexglyph::FragmentShaderSource(vexglyph::VariantAt(index));
    if (!glyphShaders[index].Build(vexglyph::kVertexShaderSource, fragment.c_str())) return false;
  }
  return true;
}

// One R8 texture of 95 glyph cells of 8 x 8 texels, the 5x7 glyph in the lower-left corner of
// each, row 0 at the bottom (the font's row 6).
bool VexGlyph::BuildAtlas() {
  constexpr int kWidth = glyphfont::kGlyphCount * vexglyph::kAtlasCellWidth;
  std::vector<std::uint8_t> texels(static_cast<std::size_t>(kWidth) * vexglyph::kAtlasHeight, 0);
  for (int glyph = 0; glyph < glyphfont::kGlyphCount; ++glyph) {
    for (int row = 0; row < glyphfont::kRows; ++row) {
      // Texel row 0 takes the font's bottom row 6, so row 0 of the atlas is the bottom as GL
      // addresses textures. Column reads bit 4 - column, so column 0 is the leftmost pixel.
      const std::uint8_t bits = glyphfont::kRowBits[glyph][glyphfont::kRows - 1 - row];
      for (int column = 0; column < glyphfont::kColumns; ++column) {
        const bool ink = (bits >> (glyphfont::kColumns - 1 - column)) & 1u;
        // Glyph g starts at x = g * 8, so '!' (glyph 1) covers x 8..12; columns 5..7 and row 7 of
        // each cell stay zero.
        texels[static_cast<std::size_t>(row) * kWidth + glyph * vexglyph::kAtlasCellWidth +
               column] = ink ? 255 : 0;
      }
    }
  }
  GLuint name = 0;
  glGenTextures(1, &name);
  atlasTexture = name;
  if (!name) return false;
  ffglex::Scoped2DTextureBinding binding(name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kWidth, vexglyph::kAtlasHeight, 0, GL_RED, GL_UNSIGNED_BYTE,
               texels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // The default min filter expects mipmaps, so a single-level texture needs a non-mipmap filter
  // and max level 0 to count as complete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  return true;
}

std::uint32_t VexGlyph::ShutdownGL() {
  classicShader.Release();
  for (ffglex::ShaderProgram& shader : glyphShaders) shader.Release();
  quad.Release();
  // Zero means no atlas exists, as after a failed glGenTextures or an earlier shutdown.
  if (atlasTexture) {
    const GLuint name = atlasTexture;
    glDeleteTextures(1, &name);
    atlasTexture = 0;
  }
  return kSuccess;
}

std::uint32_t VexGlyph::ApplyTextParameter(std::uint32_t id, const char* text) {
  if (id != kCharacters) return kFailure;
  const char* given = text ? text : "";
  const std::size_t length = KeptLength(given);
  // Skips reparsing, and so repeating the parser's log lines, when the kept bytes equal the text
  // already applied and a custom ramp exists.
  if (customCount > 0 && characters.size() == length &&
      std::memcmp(characters.data(), given, length) == 0) {
    return kSuccess;
  }
  try {
    // The parser gets the full text while characters keeps only the first length bytes. Both
    // characters and the ramp change only after parsing succeeds, so a bad_alloc thrown by the
    // parser leaves the previous ramp in place.
    const glyphfont::CharacterList list = glyphfont::ParseCharacters(text);
    characters.assign(given, length);
    customCount = RampOf(list.codes, static_cast<std::size_t>(list.count), &customRamp);
    for (const std::string& line : list.logLines) WriteHostLog(line.c_str());
  } catch (const std::bad_alloc&) {
    return kFailure;
  }
  return kSuccess;
}

HostWord VexGlyph::ReadTextParameter(std::uint32_t id) {
  if (id != kCharacters) return kFailureWord;
  // Hands the host the address of the stored string's buffer as a word; that address stays valid
  // until characters is next assigned.
  return static_cast<HostWord>(reinterpret_cast<std::uintptr_t>(characters.c_str()));
}

// True only for the Classic set with Centre sampling, Edge Lines at 0, the Classic background and
// no pulse this frame; that is the one case drawn with the classic program.
bool VexGlyph::ClassicEquivalent(float pulse) const {
  return OptionElement(glyphSet, 6) == kClassic && OptionElement(sampling, 2) == 0 &&
         !(edgeLines > 0.0f) && OptionElement(background, 4) == kClassicBackground && pulse == 0.0f;
}

ffglex::ShaderProgram& VexGlyph::GlyphShaderFor(std::int32_t set) {
  using vexglyph::SetKind;
  // For example, Sextants with Average and edge lines is kind kDots (2), giving index (2 * 2 + 1)
  // * 2 + 1 = 11.
  const SetKind kind = set == kClassic                   ? SetKind::kClassicTable
                       : set == kDense || set == kCustom ? SetKind::kAtlasRamp
                                                         : SetKind::kDots;
  return glyphShaders[vexglyph::VariantIndex(
      {kind, OptionElement(sampling, 2) == 1, edgeLines > 0.0f})];
}

void VexGlyph::SetGlyphUniforms(ffglex::ShaderProgram& shader, std::int32_t set, float pulse) {
  // Every set but Dense gets the custom ramp; the dot sets never read Ramp, and the classic
  // table's vertex stage replaces RampLength by 10.
  const bool dense = set == kDense;
  shader.SetUniformInt("GlyphAtlas", vexglyph::kAtlasUnit);
  shader.SetUniformInt("GlyphSet", set);
  shader.SetUniformIntArray("Ramp", dense ? denseCount : customCount,
                            dense ? denseRamp.data() : customRamp.data());
  shader.SetUniformInt("RampLength", dense ? denseCount : customCount);
  shader.SetUniformInt("Background", OptionElement(background, 4));
  // Read only by the variants with edge lines, which a frame uses when Edge Lines is above 0.
  shader.SetUniformFloat("EdgeLineThreshold", 1.0f - edgeLines);
  shader.SetUniformFloat("Pulse", pulse);
}

std::uint32_t VexGlyph::RenderFrame(const FrameInput* frame) {
  if (frame->inputTextureCount < 1 || !frame->inputTextures) return kFailure;
  const TextureInfo* input = frame->inputTextures[0];
  if (!input) return kFailure;

  glBindFramebuffer(GL_FRAMEBUFFER, frame->hostFramebuffer);
  glViewport(0, 0, static_cast<GLsizei>(input->hardwareWidth),
             static_cast<GLsizei>(input->hardwareHeight));

  // The pulse is found before the program is chosen, because a nonzero pulse alone moves a Classic
  // frame onto a glyph program.
  const float pulse = PulseAt(beatPulse, barPhase);
  const bool classic = ClassicEquivalent(pulse);
  const std::int32_t set = OptionElement(glyphSet, 6);
  ffglex::ShaderProgram& shader = classic ? classicShader : GlyphShaderFor(set);
  ffglex::ScopedProgramUse programUse(shader.ProgramHandle());
  // The atlas on its unit (only read by the glyph program), then the input on unit 0.
  ffglex::ScopedTextureUnit atlasUnit(vexglyph::kAtlasUnit);
  ffglex::Scoped2DTextureBinding atlasBinding(classic ? 0 : atlasTexture);
  ffglex::ScopedTextureUnit inputUnit(0);
  ffglex::Scoped2DTextureBinding inputBinding(input->handle);

  // Both programs take the same classic uniforms; only a glyph program gets the rest.
  vexascii::SetClassicUniforms(shader, *input,
                               {charSize, colorMode, edgeBoost, invert, blend, contrast, hueShift});
  if (!classic) SetGlyphUniforms(shader, set, pulse);
  quad.Draw();

  // The guards restore unit 0 as they end; the atlas's binding is undone on its own unit.
  inputBinding.Unbind();
  // Unbinding acts on the active unit, so the atlas unit is made active again before its binding
  // is undone.
  glActiveTexture(GL_TEXTURE0 + vexglyph::kAtlasUnit);
  atlasBinding.Unbind();
  return kSuccess;
}
