/*
 * Shared plumbing for the bench: it finds the effect's parameter ids and defaults by name in the
 * module's catalogue, writes uniform records back as parameters, builds input textures with
 * matching render targets, and draws the bench's own GLSL programs on a quad laid out like the
 * module's. FindEffectParameters fills the ids that WriteUniforms later sends. MakeSurface creates
 * the GL objects that DeleteSurface releases. DirectProgram::Build must succeed before Draw, which
 * reads the surface's texture handle and framebuffer. Every function that issues GL calls needs a
 * current context.
 */
#include "bench/BenchSupport.h"

#include <GL/glew.h>

#include <cstddef>
#include <fstream>
#include <sstream>

#include "bench/ReferenceShader.h"

namespace bench {

// Each id is found by a linear name search over the catalogue, and each default is then read by
// indexing Parameters() with that id, so the step relies on every id being its position in the
// catalogue. The function stops at the first missing name, so ids found before it stay written.
bool FindEffectParameters(const client::PluginModule& module, EffectParameters* parameters,
                          std::string* error) {
  // Pairs a catalogue name with a pointer-to-member naming the EffectParameters field that
  // receives its id, so one loop serves all seven names.
  struct Wanted {
    const char* name;
    std::uint32_t EffectParameters::*id;
  };
  const Wanted wanted[] = {
      {"Char Size", &EffectParameters::charSize},   {"Color Mode", &EffectParameters::colorMode},
      {"Edge Boost", &EffectParameters::edgeBoost}, {"Invert", &EffectParameters::invert},
      {"Blend", &EffectParameters::blend},          {"Contrast", &EffectParameters::contrast},
      {"Hue Shift", &EffectParameters::hueShift}};
  for (const Wanted& w : wanted) {
    const client::ParameterInfo* found = nullptr;
    for (const client::ParameterInfo& parameter : module.Parameters()) {
      // The search does not break, so with duplicate names the last match wins.
      if (parameter.name == w.name) found = &parameter;
    }
    if (!found) {
      *error = std::string("the module declares no parameter named '") + w.name + "'";
      return false;
    }
    // Writes through the member pointer; for "Blend" this sets parameters->blend.
    parameters->*w.id = found->id;
  }
  // Colour mode alone is rounded to an int, by adding 0.5 and truncating, so a stored 1.9999
  // becomes mode 2 rather than 1.
  auto defaultOf = [&module](std::uint32_t id) { return module.Parameters()[id].defaultValue; };
  EffectUniforms& defaults = parameters->defaults;
  defaults.charSize = defaultOf(parameters->charSize);
  // The option's value as the module turns it into the shader's mode number.
  defaults.colorMode = static_cast<std::int32_t>(defaultOf(parameters->colorMode) + 0.5f);
  defaults.edgeBoost = defaultOf(parameters->edgeBoost);
  defaults.invert = defaultOf(parameters->invert);
  defaults.blend = defaultOf(parameters->blend);
  defaults.contrast = defaultOf(parameters->contrast);
  defaults.hueShift = defaultOf(parameters->hueShift);
  return true;
}

// The && chain stops at the first SetParameter that fails, and later controls keep their previous
// values. The integer colour mode goes back to float because SetParameter takes floats.
bool WriteUniforms(Module& module, void* instance, const EffectParameters& parameters,
                   const EffectUniforms& uniforms) {
  return module.SetParameter(instance, parameters.charSize, uniforms.charSize) &&
         module.SetParameter(instance, parameters.colorMode,
                             static_cast<float>(uniforms.colorMode)) &&
         module.SetParameter(instance, parameters.edgeBoost, uniforms.edgeBoost) &&
         module.SetParameter(instance, parameters.invert, uniforms.invert) &&
         module.SetParameter(instance, parameters.blend, uniforms.blend) &&
         module.SetParameter(instance, parameters.contrast, uniforms.contrast) &&
         module.SetParameter(instance, parameters.hueShift, uniforms.hueShift);
}

// `pixels` must hold at least width * height * 4 bytes. The width and height may be smaller than
// the hardware size, which the texture and target are both allocated at.
Surface MakeSurface(std::uint32_t width, std::uint32_t height, std::uint32_t hardwareWidth,
                    std::uint32_t hardwareHeight, const std::vector<std::uint8_t>& pixels,
                    bool floatTarget, SamplerChoice sampler) {
  Surface surface;
  surface.floatTarget = floatTarget;
  surface.input = {width, height, hardwareWidth, hardwareHeight, 0};
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Allocates storage for the full hardware size with no data. Only the lower-left width x height
  // corner is uploaded below, and the rest is never written here.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(hardwareWidth),
               static_cast<GLsizei>(hardwareHeight), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // Rows are read tightly packed; the setting stays in the context after this call.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                  GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // There is only level 0, so the filter must be a non-mipmap one such as GL_LINEAR or GL_NEAREST;
  // a mipmapped minification filter would leave the texture incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, sampler.filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, sampler.filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, sampler.wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, sampler.wrap);
  // Unbinding means later texture calls cannot alter this texture by accident.
  glBindTexture(GL_TEXTURE_2D, 0);
  surface.input.handle = texture;

  // The target takes the hardware size, which is also the viewport DirectProgram::Draw sets.
  surface.target = glcontext::MakeFramebuffer(
      hardwareWidth, hardwareHeight,
      floatTarget ? glcontext::ColorFormat::kRGBA32F : glcontext::ColorFormat::kRGBA8);
  // Binding 0 afterwards means no caller finds this target still bound.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  surface.framebuffer = surface.target.framebuffer;
  return surface;
}

// The texture handle is copied before the surface is reset to a default Surface, which also clears
// any stale ids a caller could reuse.
void DeleteSurface(Surface* surface) {
  GLuint texture = surface->input.handle;
  glcontext::DeleteFramebuffer(&surface->target);
  glDeleteTextures(1, &texture);
  *surface = Surface{};
}

std::vector<float> ReadTarget(const Surface& surface) {
  return glcontext::ReadPixels(surface.target);
}

// A xorshift32 stream (shifts 13, 17, 5) takes one step per byte and keeps the top byte of the
// state. The same seed and size always give the same bytes, alpha included.
std::vector<std::uint8_t> NoisePixels(std::uint32_t width, std::uint32_t height,
                                      std::uint32_t seed) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  // Seed 0 starts from 1 rather than 0, a state xorshift would never leave.
  std::uint32_t state = seed * 2654435761u + 1u;
  for (std::uint8_t& byte : pixels) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return pixels;
}

namespace {

// Texture coordinates come first, then position; Build locates both through offsetof, so this
// order only matters for the table below.
struct QuadVertex {
  float u, v;
  float x, y, z;
};
// The module's upright quad: texture coordinate (0, 0) at clip-space (-1, -1).
constexpr QuadVertex kQuad[6] = {
    {0, 1, -1, 1, 0},  {1, 1, 1, 1, 0}, {0, 0, -1, -1, 0},
    {0, 0, -1, -1, 0}, {1, 1, 1, 1, 0}, {1, 0, 1, -1, 0},
};
// These match layout(location = 0) and layout(location = 1) in the vertex sources.
constexpr GLuint kPositionAttribute = 0;
constexpr GLuint kTexCoordAttribute = 1;
}  // namespace

DirectProgram::~DirectProgram() {
  // Objects of a context that is gone by now are gone with it; the bench keeps its context
  // for the whole run, so this only tidies up when one ends early.
  if (program) glDeleteProgram(program);
  // Each object is deleted only if Build got far enough to create it; a failed program build
  // leaves both vertex ids at 0.
  if (vertexBuffer) glDeleteBuffers(1, &vertexBuffer);
  if (vertexArray) glDeleteVertexArrays(1, &vertexArray);
}

// The vertex array records both enabled attributes and their pointers, so Draw only binds it. The
// array-buffer binding is not part of that state, so it can be unbound afterwards.
bool DirectProgram::Build(const char* vertexSource, const char* fragmentSource,
                          std::string* error) {
  program = glcontext::BuildProgram(vertexSource, fragmentSource, error);
  if (!program) return false;

  glGenVertexArrays(1, &vertexArray);
  glGenBuffers(1, &vertexBuffer);
  glBindVertexArray(vertexArray);
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
  // Six vertices of five floats each, which is 120 bytes.
  glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
  glEnableVertexAttribArray(kPositionAttribute);
  glVertexAttribPointer(kPositionAttribute, 3, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                        reinterpret_cast<const void*>(offsetof(QuadVertex, x)));
  glEnableVertexAttribArray(kTexCoordAttribute);
  glVertexAttribPointer(kTexCoordAttribute, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                        reinterpret_cast<const void*>(offsetof(QuadVertex, u)));
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindVertexArray(0);
  return true;
}

// Every uniform location is looked up by name on each draw. A name the program lacks gives -1, and
// GL ignores glUniform calls at -1, so the copy and floor sources can leave most uniforms out.
// MaxUV is picture over allocation: a 1280-pixel picture in a 2048-wide texture gives 0.625.
void DirectProgram::Draw(const Surface& surface, const EffectUniforms& uniforms) const {
  const TextureInfo& input = surface.input;
  glBindFramebuffer(GL_FRAMEBUFFER, surface.framebuffer);
  glViewport(0, 0, static_cast<GLsizei>(input.hardwareWidth),
             static_cast<GLsizei>(input.hardwareHeight));
  glUseProgram(program);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, input.handle);
  const float hardwareWidth = static_cast<float>(input.hardwareWidth);
  const float hardwareHeight = static_cast<float>(input.hardwareHeight);
  glUniform1i(glGetUniformLocation(program, "InputTexture"), 0);
  glUniform2f(glGetUniformLocation(program, "MaxUV"),
              static_cast<float>(input.width) / hardwareWidth,
              static_cast<float>(input.height) / hardwareHeight);
  glUniform2f(glGetUniformLocation(program, "Resolution"), hardwareWidth, hardwareHeight);
  glUniform1f(glGetUniformLocation(program, "CharSize"), uniforms.charSize);
  glUniform1i(glGetUniformLocation(program, "ColorMode"), uniforms.colorMode);
  glUniform1f(glGetUniformLocation(program, "EdgeBoost"), uniforms.edgeBoost);
  glUniform1f(glGetUniformLocation(program, "Invert"), uniforms.invert);
  glUniform1f(glGetUniformLocation(program, "Blend"), uniforms.blend);
  glUniform1f(glGetUniformLocation(program, "Contrast"), uniforms.contrast);
  glUniform1f(glGetUniformLocation(program, "HueShift"), uniforms.hueShift);
  glBindVertexArray(vertexArray);
  // Six vertices make the two triangles of the quad.
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glBindVertexArray(0);
  // Restores the texture, program and vertex-array bindings to 0; the framebuffer stays bound.
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
}

// Scaling uv by MaxUV stretches only the picture's corner of the texture over the whole target.
const char* const kCopyFragmentSource = R"glsl(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D InputTexture;
uniform vec2 MaxUV;
void main() { fragColor = texture(InputTexture, uv * MaxUV); }
)glsl";

// The effect's coordinates, computed as the effect computes them, and its six reads.
const char* const kSixReadsFragmentSource = R"glsl(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D InputTexture;
uniform vec2 MaxUV;
uniform vec2 Resolution;
uniform float CharSize;
void main() {
  float cellPx = mix(4.0, 32.0, CharSize);
  vec2 cellSize = vec2(cellPx, cellPx * 1.4);
  vec2 pixelCoord = uv * Resolution;
  vec2 cellIndex = floor(pixelCoord / cellSize);
  vec2 cellCenter = (cellIndex + 0.5) * cellSize / Resolution * MaxUV;
  vec2 cellStep = cellSize / Resolution * MaxUV;
  fragColor = texture(InputTexture, uv * MaxUV) + texture(InputTexture, cellCenter)
            + texture(InputTexture, cellCenter - vec2(cellStep.x, 0.0))
            + texture(InputTexture, cellCenter + vec2(cellStep.x, 0.0))
            + texture(InputTexture, cellCenter + vec2(0.0, cellStep.y))
            + texture(InputTexture, cellCenter - vec2(0.0, cellStep.y));
}
)glsl";

// Returns false only when the fragment file cannot be opened. A path that does not end in .frag,
// or a .vert file that is missing or unreadable, falls back to the reference vertex stage. For
// example, shaders/a.frag tries shaders/a.vert.
bool ReadShaderPair(const std::string& path, std::string* vertexSource,
                    std::string* fragmentSource) {
  auto read = [](const std::string& name, std::string* text) {
    std::ifstream in(name);
    if (!in) return false;
    std::stringstream buffer;
    buffer << in.rdbuf();
    *text = buffer.str();
    return true;
  };
  if (!read(path, fragmentSource)) return false;
  const std::string suffix = ".frag";
  if (path.size() > suffix.size() &&
      path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0 &&
      read(path.substr(0, path.size() - suffix.size()) + ".vert", vertexSource)) {
    return true;
  }
  *vertexSource = kReferenceVertexSource;
  return true;
}

// Computes the cell size once per vertex and passes it flat, so the fragment stage does no uniform
// arithmetic. frame packs MaxUV in xy and Resolution in zw; cell packs the size in pixels in xy
// and the size as a share of the resolution in zw.
const char* const kTunedSixReadsVertexSource = R"glsl(#version 410 core
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
out vec2 uv;
flat out vec4 frame;
flat out vec4 cell;
uniform vec2 MaxUV;
uniform vec2 Resolution;
uniform float CharSize;
void main() {
  gl_Position = vPosition;
  uv = vUV;
  float cellPx = mix(4.0, 32.0, CharSize);
  vec2 cellSize = vec2(cellPx, cellPx * 1.4);
  frame = vec4(MaxUV, Resolution);
  cell = vec4(cellSize, cellSize / Resolution);
}
)glsl";

// Computes the same coordinates as the plain floor: cell.zw * maxUV equals cellSize / Resolution *
// MaxUV, only computed ahead in the vertex stage.
const char* const kTunedSixReadsFragmentSource = R"glsl(#version 410 core
in vec2 uv;
flat in vec4 frame;
flat in vec4 cell;
out vec4 fragColor;
uniform sampler2D InputTexture;
void main() {
  vec2 maxUV = frame.xy;
  vec2 resolution = frame.zw;
  vec2 cellSize = cell.xy;
  vec2 pixelCoord = uv * resolution;
  vec2 cellIndex = floor(pixelCoord / cellSize);
  vec2 cellCenter = (cellIndex + 0.5) * cellSize / resolution * maxUV;
  vec2 cellStep = cell.zw * maxUV;
  fragColor = texture(InputTexture, uv * maxUV) + texture(InputTexture, cellCenter)
            + texture(InputTexture, cellCenter - vec2(cellStep.x, 0.0))
            + texture(InputTexture, cellCenter + vec2(cellStep.x, 0.0))
            + texture(InputTexture, cellCenter + vec2(0.0, cellStep.y))
            + texture(InputTexture, cellCenter - vec2(0.0, cellStep.y));
}
)glsl";

// The build must define the macro, or this file does not compile.
std::string BuiltModulePath() {
  return VEX_MODULE_PATH;
}

}  // namespace bench
