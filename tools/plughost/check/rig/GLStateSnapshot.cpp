#include "tools/plughost/check/rig/GLStateSnapshot.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace plughost::check {

namespace {

#define GL_NAMED(name) \
  { name, #name }

struct NamedEnum {
  GLenum value;
  const char* name;
};

// The values the settings read here take, by name; any other is written in hex.
constexpr NamedEnum kEnumNames[] = {
    GL_NAMED(GL_ZERO),
    GL_NAMED(GL_ONE),
    GL_NAMED(GL_SRC_COLOR),
    GL_NAMED(GL_ONE_MINUS_SRC_COLOR),
    GL_NAMED(GL_SRC_ALPHA),
    GL_NAMED(GL_ONE_MINUS_SRC_ALPHA),
    GL_NAMED(GL_DST_ALPHA),
    GL_NAMED(GL_ONE_MINUS_DST_ALPHA),
    GL_NAMED(GL_DST_COLOR),
    GL_NAMED(GL_ONE_MINUS_DST_COLOR),
    GL_NAMED(GL_SRC_ALPHA_SATURATE),
    GL_NAMED(GL_CONSTANT_COLOR),
    GL_NAMED(GL_ONE_MINUS_CONSTANT_COLOR),
    GL_NAMED(GL_CONSTANT_ALPHA),
    GL_NAMED(GL_ONE_MINUS_CONSTANT_ALPHA),
    GL_NAMED(GL_FUNC_ADD),
    GL_NAMED(GL_FUNC_SUBTRACT),
    GL_NAMED(GL_FUNC_REVERSE_SUBTRACT),
    GL_NAMED(GL_MIN),
    GL_NAMED(GL_MAX),
    GL_NAMED(GL_NEVER),
    GL_NAMED(GL_LESS),
    GL_NAMED(GL_EQUAL),
    GL_NAMED(GL_LEQUAL),
    GL_NAMED(GL_GREATER),
    GL_NAMED(GL_NOTEQUAL),
    GL_NAMED(GL_GEQUAL),
    GL_NAMED(GL_ALWAYS),
    GL_NAMED(GL_KEEP),
    GL_NAMED(GL_REPLACE),
    GL_NAMED(GL_INCR),
    GL_NAMED(GL_DECR),
    GL_NAMED(GL_INVERT),
    GL_NAMED(GL_INCR_WRAP),
    GL_NAMED(GL_DECR_WRAP),
    GL_NAMED(GL_FRONT),
    GL_NAMED(GL_BACK),
    GL_NAMED(GL_FRONT_AND_BACK),
    GL_NAMED(GL_CW),
    GL_NAMED(GL_CCW),
    GL_NAMED(GL_POINT),
    GL_NAMED(GL_LINE),
    GL_NAMED(GL_FILL),
    GL_NAMED(GL_FIRST_VERTEX_CONVENTION),
    GL_NAMED(GL_LAST_VERTEX_CONVENTION),
};

// Turned off (or on: GL_DITHER, GL_MULTISAMPLE) by a host before it hands over the context.
constexpr NamedEnum kCapabilities[] = {
    GL_NAMED(GL_BLEND),
    GL_NAMED(GL_COLOR_LOGIC_OP),
    GL_NAMED(GL_CULL_FACE),
    GL_NAMED(GL_DEPTH_CLAMP),
    GL_NAMED(GL_DEPTH_TEST),
    GL_NAMED(GL_DITHER),
    GL_NAMED(GL_FRAMEBUFFER_SRGB),
    GL_NAMED(GL_LINE_SMOOTH),
    GL_NAMED(GL_MULTISAMPLE),
    GL_NAMED(GL_POLYGON_OFFSET_FILL),
    GL_NAMED(GL_POLYGON_OFFSET_LINE),
    GL_NAMED(GL_POLYGON_OFFSET_POINT),
    GL_NAMED(GL_POLYGON_SMOOTH),
    GL_NAMED(GL_PRIMITIVE_RESTART),
    GL_NAMED(GL_PROGRAM_POINT_SIZE),
    GL_NAMED(GL_RASTERIZER_DISCARD),
    GL_NAMED(GL_SAMPLE_ALPHA_TO_COVERAGE),
    GL_NAMED(GL_SAMPLE_ALPHA_TO_ONE),
    GL_NAMED(GL_SAMPLE_COVERAGE),
    GL_NAMED(GL_SAMPLE_MASK),
    GL_NAMED(GL_SCISSOR_TEST),
    GL_NAMED(GL_STENCIL_TEST),
    GL_NAMED(GL_TEXTURE_CUBE_MAP_SEAMLESS),
    GL_NAMED(GL_CLIP_DISTANCE0),
    GL_NAMED(GL_CLIP_DISTANCE1),
    GL_NAMED(GL_CLIP_DISTANCE2),
    GL_NAMED(GL_CLIP_DISTANCE3),
    GL_NAMED(GL_CLIP_DISTANCE4),
    GL_NAMED(GL_CLIP_DISTANCE5),
};

// Object names bound: 0 unless the module left its own bound.
constexpr NamedEnum kBindings[] = {
    GL_NAMED(GL_CURRENT_PROGRAM),
    GL_NAMED(GL_PROGRAM_PIPELINE_BINDING),
    GL_NAMED(GL_VERTEX_ARRAY_BINDING),
    GL_NAMED(GL_ARRAY_BUFFER_BINDING),
    GL_NAMED(GL_ELEMENT_ARRAY_BUFFER_BINDING),
    GL_NAMED(GL_UNIFORM_BUFFER_BINDING),
    GL_NAMED(GL_PIXEL_PACK_BUFFER_BINDING),
    GL_NAMED(GL_PIXEL_UNPACK_BUFFER_BINDING),
    GL_NAMED(GL_COPY_READ_BUFFER_BINDING),
    GL_NAMED(GL_COPY_WRITE_BUFFER_BINDING),
    GL_NAMED(GL_DRAW_INDIRECT_BUFFER_BINDING),
    GL_NAMED(GL_TRANSFORM_FEEDBACK_BUFFER_BINDING),
    GL_NAMED(GL_RENDERBUFFER_BINDING),
};

// Settings whose value is one enum.
constexpr NamedEnum kEnumSettings[] = {
    GL_NAMED(GL_BLEND_SRC_RGB),
    GL_NAMED(GL_BLEND_DST_RGB),
    GL_NAMED(GL_BLEND_SRC_ALPHA),
    GL_NAMED(GL_BLEND_DST_ALPHA),
    GL_NAMED(GL_BLEND_EQUATION_RGB),
    GL_NAMED(GL_BLEND_EQUATION_ALPHA),
    GL_NAMED(GL_DEPTH_FUNC),
    GL_NAMED(GL_STENCIL_FUNC),
    GL_NAMED(GL_STENCIL_FAIL),
    GL_NAMED(GL_STENCIL_PASS_DEPTH_FAIL),
    GL_NAMED(GL_STENCIL_PASS_DEPTH_PASS),
    GL_NAMED(GL_STENCIL_BACK_FUNC),
    GL_NAMED(GL_STENCIL_BACK_FAIL),
    GL_NAMED(GL_STENCIL_BACK_PASS_DEPTH_FAIL),
    GL_NAMED(GL_STENCIL_BACK_PASS_DEPTH_PASS),
    GL_NAMED(GL_CULL_FACE_MODE),
    GL_NAMED(GL_FRONT_FACE),
    GL_NAMED(GL_PROVOKING_VERTEX),
};

// Settings whose value is an integer, the pixel store's included.
constexpr NamedEnum kIntegerSettings[] = {
    GL_NAMED(GL_STENCIL_REF),
    GL_NAMED(GL_STENCIL_VALUE_MASK),
    GL_NAMED(GL_STENCIL_WRITEMASK),
    GL_NAMED(GL_STENCIL_BACK_REF),
    GL_NAMED(GL_STENCIL_BACK_VALUE_MASK),
    GL_NAMED(GL_STENCIL_BACK_WRITEMASK),
    GL_NAMED(GL_PACK_ALIGNMENT),
    GL_NAMED(GL_PACK_ROW_LENGTH),
    GL_NAMED(GL_PACK_SKIP_ROWS),
    GL_NAMED(GL_PACK_SKIP_PIXELS),
    GL_NAMED(GL_PACK_IMAGE_HEIGHT),
    GL_NAMED(GL_PACK_SKIP_IMAGES),
    GL_NAMED(GL_PACK_SWAP_BYTES),
    GL_NAMED(GL_PACK_LSB_FIRST),
    GL_NAMED(GL_UNPACK_ALIGNMENT),
    GL_NAMED(GL_UNPACK_ROW_LENGTH),
    GL_NAMED(GL_UNPACK_SKIP_ROWS),
    GL_NAMED(GL_UNPACK_SKIP_PIXELS),
    GL_NAMED(GL_UNPACK_IMAGE_HEIGHT),
    GL_NAMED(GL_UNPACK_SKIP_IMAGES),
    GL_NAMED(GL_UNPACK_SWAP_BYTES),
    GL_NAMED(GL_UNPACK_LSB_FIRST),
};

// Settings whose value is one float or a few.
struct FloatSetting {
  GLenum value;
  const char* name;
  int count;
};
constexpr FloatSetting kFloatSettings[] = {
    {GL_BLEND_COLOR, "GL_BLEND_COLOR", 4},
    {GL_DEPTH_RANGE, "GL_DEPTH_RANGE", 2},
    {GL_LINE_WIDTH, "GL_LINE_WIDTH", 1},
    {GL_POINT_SIZE, "GL_POINT_SIZE", 1},
    {GL_POLYGON_OFFSET_FACTOR, "GL_POLYGON_OFFSET_FACTOR", 1},
    {GL_POLYGON_OFFSET_UNITS, "GL_POLYGON_OFFSET_UNITS", 1},
    {GL_SAMPLE_COVERAGE_VALUE, "GL_SAMPLE_COVERAGE_VALUE", 1},
};

// The texture bound to each target of a unit, every target a core context has.
constexpr NamedEnum kTextureTargets[] = {
    GL_NAMED(GL_TEXTURE_BINDING_2D),
    GL_NAMED(GL_TEXTURE_BINDING_1D),
    GL_NAMED(GL_TEXTURE_BINDING_1D_ARRAY),
    GL_NAMED(GL_TEXTURE_BINDING_2D_ARRAY),
    GL_NAMED(GL_TEXTURE_BINDING_2D_MULTISAMPLE),
    GL_NAMED(GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY),
    GL_NAMED(GL_TEXTURE_BINDING_3D),
    GL_NAMED(GL_TEXTURE_BINDING_CUBE_MAP),
    GL_NAMED(GL_TEXTURE_BINDING_CUBE_MAP_ARRAY),
    GL_NAMED(GL_TEXTURE_BINDING_RECTANGLE),
    GL_NAMED(GL_TEXTURE_BINDING_BUFFER),
};

#undef GL_NAMED

std::string EnumText(GLint value) {
  for (const NamedEnum& named : kEnumNames) {
    if (named.value == static_cast<GLenum>(value)) return named.name;
  }
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
  return text;
}

std::string FloatsText(const GLfloat* values, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    char number[32];
    std::snprintf(number, sizeof number, "%s%g", i ? "," : "", static_cast<double>(values[i]));
    text += number;
  }
  return text;
}

std::string RectText(const GLint* rect) {
  char text[64];
  std::snprintf(text, sizeof text, "%d,%d %dx%d", rect[0], rect[1], rect[2], rect[3]);
  return text;
}

// Drops any error flag raised before; true when none was.
bool NoError() {
  bool clean = true;
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) clean = false;
  return clean;
}

}  // namespace

// Adds items, each only when reading it raised no GL error.
class SnapshotReader {
 public:
  explicit SnapshotReader(GLStateSnapshot* snapshot) : snapshot(snapshot) {}
  void Add(std::string name, std::string value, bool handed = false, bool lenient = false) {
    if (!NoError()) return;
    snapshot->items.push_back({std::move(name), std::move(value), handed, lenient});
  }

 private:
  GLStateSnapshot* snapshot;
};

// What the host handed over: its framebuffer and the viewport (the scissor box leniently).
static void ReadHandedOver(SnapshotReader& reader) {
  GLint number = 0;
  GLint rect[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &number);
  reader.Add("GL_DRAW_FRAMEBUFFER_BINDING", std::to_string(number), true);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &number);
  reader.Add("GL_READ_FRAMEBUFFER_BINDING", std::to_string(number), true);
  glGetIntegerv(GL_VIEWPORT, rect);
  reader.Add("GL_VIEWPORT", RectText(rect), true);
  glGetIntegerv(GL_SCISSOR_BOX, rect);
  reader.Add("GL_SCISSOR_BOX", RectText(rect), true, true);
}

// Capabilities, bindings and the settings every module must leave at their defaults.
static void ReadDefaults(SnapshotReader& reader) {
  GLint number = 0;
  GLboolean flags[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
  GLfloat floats[4] = {0, 0, 0, 0};
  for (const NamedEnum& capability : kCapabilities) {
    reader.Add(capability.name, glIsEnabled(capability.value) ? "on" : "off");
  }
  for (const NamedEnum& binding : kBindings) {
    glGetIntegerv(binding.value, &number);
    reader.Add(binding.name, std::to_string(number));
  }
  for (const NamedEnum& setting : kEnumSettings) {
    glGetIntegerv(setting.value, &number);
    reader.Add(setting.name, EnumText(number));
  }
  for (const NamedEnum& setting : kIntegerSettings) {
    glGetIntegerv(setting.value, &number);
    reader.Add(setting.name, std::to_string(number));
  }
  for (const FloatSetting& setting : kFloatSettings) {
    glGetFloatv(setting.value, floats);
    reader.Add(setting.name, FloatsText(floats, setting.count));
  }
  glGetBooleanv(GL_DEPTH_WRITEMASK, flags);
  reader.Add("GL_DEPTH_WRITEMASK", flags[0] ? "true" : "false");
  glGetBooleanv(GL_SAMPLE_COVERAGE_INVERT, flags);
  reader.Add("GL_SAMPLE_COVERAGE_INVERT", flags[0] ? "true" : "false");
  glGetBooleanv(GL_COLOR_WRITEMASK, flags);
  std::string mask;
  for (int i = 0; i < 4; ++i) mask += std::string(i ? "," : "") + (flags[i] ? "true" : "false");
  reader.Add("GL_COLOR_WRITEMASK", mask);
  GLint modes[2] = {0, 0};
  glGetIntegerv(GL_POLYGON_MODE, modes);
  reader.Add("GL_POLYGON_MODE", EnumText(modes[0]) + "," + EnumText(modes[1]));
}

// Clear values and texture units: a host sets them before it clears or samples, so they are
// read leniently. The active unit is restored.
static void ReadSetBeforeUse(SnapshotReader& reader, int textureUnits) {
  GLint number = 0;
  GLfloat floats[4] = {0, 0, 0, 0};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, floats);
  reader.Add("GL_COLOR_CLEAR_VALUE", FloatsText(floats, 4), false, true);
  glGetFloatv(GL_DEPTH_CLEAR_VALUE, floats);
  reader.Add("GL_DEPTH_CLEAR_VALUE", FloatsText(floats, 1), false, true);
  glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &number);
  reader.Add("GL_STENCIL_CLEAR_VALUE", std::to_string(number), false, true);

  GLint active = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  reader.Add("GL_ACTIVE_TEXTURE", "GL_TEXTURE" + std::to_string(active - GL_TEXTURE0), false, true);
  const int units = std::min(textureUnits, TextureUnitsOfContext());
  for (int unit = 0; unit < units; ++unit) {
    const std::string where = " (unit " + std::to_string(unit) + ")";
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    for (const NamedEnum& target : kTextureTargets) {
      glGetIntegerv(target.value, &number);
      reader.Add(std::string(target.name) + where, std::to_string(number), false, true);
    }
    glGetIntegerv(GL_SAMPLER_BINDING, &number);
    reader.Add("GL_SAMPLER_BINDING" + where, std::to_string(number), false, true);
  }
  glActiveTexture(static_cast<GLenum>(active));
  NoError();
}

// The attribute arrays of the bound vertex array; a core context may refuse to say for vertex
// array 0, and then there is no such item.
static void ReadAttributeArrays(SnapshotReader& reader) {
  GLint attributes = 0, number = 0;
  glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
  std::string enabled;
  bool answered = true;
  for (GLint index = 0; index < attributes && answered; ++index) {
    glGetVertexAttribiv(static_cast<GLuint>(index), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &number);
    answered = glGetError() == GL_NO_ERROR;
    if (answered && number) enabled += (enabled.empty() ? "" : ",") + std::to_string(index);
  }
  if (answered) reader.Add("GL_VERTEX_ATTRIB_ARRAY_ENABLED", enabled.empty() ? "none" : enabled);
  NoError();
}

GLStateSnapshot GLStateSnapshot::Take(int textureUnits) {
  NoError();  // what came before is not the snapshot's
  GLStateSnapshot snapshot;
  SnapshotReader reader(&snapshot);
  ReadHandedOver(reader);
  ReadDefaults(reader);
  ReadSetBeforeUse(reader, textureUnits);
  ReadAttributeArrays(reader);
  return snapshot;
}

const GLStateItem* GLStateSnapshot::Find(const std::string& name) const {
  for (const GLStateItem& item : items) {
    if (item.name == name) return &item;
  }
  return nullptr;
}

int TextureUnitsOfContext() {
  GLint units = 0;
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
  return units;
}

}  // namespace plughost::check
