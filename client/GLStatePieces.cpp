/*
 * Describes pieces of GL context state as a table. Each GLStatePiece holds a printable name and a
 * query enum, how to read the piece (a reading kind and a value count), its role, whether it is
 * handled per texture unit, and how to put it back to its default: a restore function with a
 * target and a default value. Five builder functions fill groups of the table, and GLStatePieces
 * joins them once, in a fixed order, into one static vector. ReadGLStatePiece turns a piece's
 * current value into text and answers false when the context raised an error. Some restores reset
 * several pieces at once, and the pieces they cover carry a null restore.
 */
#include "client/GLStatePieces.h"

#include <GL/glew.h>

#include <cstdio>

namespace client {

namespace {

// Expands to the enum's spelling and its value, the first two arguments of every builder, so the
// printed name always matches the enum queried.
#define GL_NAMED(name) #name, name

// One entry of the name table that EnumText searches.
struct NamedEnum {
  GLenum value;
  const char* name;
};

// The values the enum pieces take, by name; any other is written in hex.
constexpr NamedEnum kEnumNames[] = {
    {GL_ZERO, "GL_ZERO"},
    {GL_ONE, "GL_ONE"},
    {GL_SRC_COLOR, "GL_SRC_COLOR"},
    {GL_ONE_MINUS_SRC_COLOR, "GL_ONE_MINUS_SRC_COLOR"},
    {GL_SRC_ALPHA, "GL_SRC_ALPHA"},
    {GL_ONE_MINUS_SRC_ALPHA, "GL_ONE_MINUS_SRC_ALPHA"},
    {GL_DST_ALPHA, "GL_DST_ALPHA"},
    {GL_ONE_MINUS_DST_ALPHA, "GL_ONE_MINUS_DST_ALPHA"},
    {GL_DST_COLOR, "GL_DST_COLOR"},
    {GL_ONE_MINUS_DST_COLOR, "GL_ONE_MINUS_DST_COLOR"},
    {GL_SRC_ALPHA_SATURATE, "GL_SRC_ALPHA_SATURATE"},
    {GL_CONSTANT_COLOR, "GL_CONSTANT_COLOR"},
    {GL_ONE_MINUS_CONSTANT_COLOR, "GL_ONE_MINUS_CONSTANT_COLOR"},
    {GL_CONSTANT_ALPHA, "GL_CONSTANT_ALPHA"},
    {GL_ONE_MINUS_CONSTANT_ALPHA, "GL_ONE_MINUS_CONSTANT_ALPHA"},
    {GL_FUNC_ADD, "GL_FUNC_ADD"},
    {GL_FUNC_SUBTRACT, "GL_FUNC_SUBTRACT"},
    {GL_FUNC_REVERSE_SUBTRACT, "GL_FUNC_REVERSE_SUBTRACT"},
    {GL_MIN, "GL_MIN"},
    {GL_MAX, "GL_MAX"},
    {GL_NEVER, "GL_NEVER"},
    {GL_LESS, "GL_LESS"},
    {GL_EQUAL, "GL_EQUAL"},
    {GL_LEQUAL, "GL_LEQUAL"},
    {GL_GREATER, "GL_GREATER"},
    {GL_NOTEQUAL, "GL_NOTEQUAL"},
    {GL_GEQUAL, "GL_GEQUAL"},
    {GL_ALWAYS, "GL_ALWAYS"},
    {GL_KEEP, "GL_KEEP"},
    {GL_REPLACE, "GL_REPLACE"},
    {GL_INCR, "GL_INCR"},
    {GL_DECR, "GL_DECR"},
    {GL_INVERT, "GL_INVERT"},
    {GL_INCR_WRAP, "GL_INCR_WRAP"},
    {GL_DECR_WRAP, "GL_DECR_WRAP"},
    {GL_FRONT, "GL_FRONT"},
    {GL_BACK, "GL_BACK"},
    {GL_FRONT_AND_BACK, "GL_FRONT_AND_BACK"},
    {GL_CW, "GL_CW"},
    {GL_CCW, "GL_CCW"},
    {GL_POINT, "GL_POINT"},
    {GL_LINE, "GL_LINE"},
    {GL_FILL, "GL_FILL"},
    {GL_FIRST_VERTEX_CONVENTION, "GL_FIRST_VERTEX_CONVENTION"},
    {GL_LAST_VERTEX_CONVENTION, "GL_LAST_VERTEX_CONVENTION"},
};

// The restores. Those that put back several pieces are named on the first of them.
void Capability(const GLStatePiece& piece, unsigned) {
  // A nonzero defaultValue means the capability starts on. Switch passes 1 for GL_DITHER and
  // GL_MULTISAMPLE and 0 for every other capability.
  if (piece.defaultValue) {
    glEnable(piece.query);
  } else {
    glDisable(piece.query);
  }
}
void PixelStore(const GLStatePiece& piece, unsigned) {
  // The query enum doubles as the glPixelStorei parameter name. defaultValue is 4 for the two
  // alignments and 0 for every other store.
  glPixelStorei(piece.query, piece.defaultValue);
}
void Buffer(const GLStatePiece& piece, unsigned) {
  // Binds 0 to the target that Bindings supplies, for example GL_ARRAY_BUFFER for
  // GL_ARRAY_BUFFER_BINDING.
  glBindBuffer(piece.target, 0);
}
void Texture(const GLStatePiece& piece, unsigned) {
  glBindTexture(piece.target, 0);
}
void Sampler(const GLStatePiece&, unsigned unit) {
  // Uses the unit argument rather than the piece, since glBindSampler takes a unit index.
  glBindSampler(unit, 0);
}
void Program(const GLStatePiece&, unsigned) {
  glUseProgram(0);
}
void Pipeline(const GLStatePiece&, unsigned) {
  glBindProgramPipeline(0);
}
void VertexArray(const GLStatePiece&, unsigned) {
  glBindVertexArray(0);
}
void Renderbuffer(const GLStatePiece&, unsigned) {
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
}
void Blend(const GLStatePiece&, unsigned) {
  // One restore covers every blend factor and equation piece after GL_BLEND_SRC_RGB, and
  // GL_BLEND_COLOR, all of which have no restore of their own. glBlendEquation and glBlendFunc set
  // the RGB and alpha parts alike.
  glBlendEquation(GL_FUNC_ADD);
  glBlendFunc(GL_ONE, GL_ZERO);
  glBlendColor(0.0f, 0.0f, 0.0f, 0.0f);
}
void Depth(const GLStatePiece&, unsigned) {
  // Also puts back GL_DEPTH_WRITEMASK and GL_DEPTH_RANGE, listed later with null restores.
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  glDepthRange(0.0, 1.0);
}
void Stencil(const GLStatePiece&, unsigned) {
  // The non-Separate calls set front and back faces together, so this restore covers every front
  // and back stencil func, op, reference and mask piece.
  glStencilMask(~0u);
  glStencilFunc(GL_ALWAYS, 0, ~0u);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}
void CullFace(const GLStatePiece&, unsigned) {
  glCullFace(GL_BACK);
}
void FrontFace(const GLStatePiece&, unsigned) {
  glFrontFace(GL_CCW);
}
void ProvokingVertex(const GLStatePiece&, unsigned) {
  glProvokingVertex(GL_LAST_VERTEX_CONVENTION);
}
void LineWidth(const GLStatePiece&, unsigned) {
  glLineWidth(1.0f);
}
void PointSize(const GLStatePiece&, unsigned) {
  glPointSize(1.0f);
}
void PolygonOffset(const GLStatePiece&, unsigned) {
  glPolygonOffset(0.0f, 0.0f);
}
void SampleCoverage(const GLStatePiece&, unsigned) {
  // Also puts back GL_SAMPLE_COVERAGE_INVERT, listed after GL_SAMPLE_COVERAGE_VALUE.
  glSampleCoverage(1.0f, GL_FALSE);
}
void ColorMask(const GLStatePiece&, unsigned) {
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}
void PolygonMode(const GLStatePiece&, unsigned) {
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}
void ClearColor(const GLStatePiece&, unsigned) {
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
}
void ClearDepth(const GLStatePiece&, unsigned) {
  glClearDepth(1.0);
}
void ClearStencil(const GLStatePiece&, unsigned) {
  glClearStencil(0);
}
void ActiveTexture(const GLStatePiece&, unsigned) {
  glActiveTexture(GL_TEXTURE0);
}

using R = GLReading;
using Role = GLStateRole;

GLStatePiece Handed(const char* name, GLenum query, GLReading reading, Role role) {
  // No restore and no target, so handed-over pieces are only read. A rectangle reads four integers
  // and every other reading reads one.
  return {name, query, reading, reading == R::kRect ? 4 : 1, role, false, nullptr, 0, 0};
}
GLStatePiece Switch(const char* name, GLenum query, int on = 0) {
  // Read with glIsEnabled. The on argument becomes defaultValue, which Capability turns into
  // glEnable or glDisable.
  return {name, query, R::kEnabled, 1, Role::kSetting, false, Capability, 0, on};
}
GLStatePiece Bound(const char* name, GLenum query, GLRestore restore, GLenum target = 0) {
  // Reads the bound object's name as one integer, and its restore binds 0. A null restore marks a
  // binding that another restore puts back.
  return {name, query, R::kInteger, 1, Role::kBinding, false, restore, target, 0};
}
GLStatePiece Setting(const char* name, GLenum query, GLReading reading, GLRestore restore,
                     int count = 1, Role role = Role::kSetting) {
  return {name, query, reading, count, role, false, restore, 0, 0};
}
GLStatePiece Store(const char* name, GLenum query, int value = 0) {
  // Reads one integer. PixelStore writes value back through the same enum.
  return {name, query, R::kInteger, 1, Role::kSetting, false, PixelStore, 0, value};
}
GLStatePiece OnUnit(const char* name, GLenum query, GLRestore restore, GLenum target = 0) {
  // The true after the role is what sets these apart from Bound. Their restores are called with a
  // unit number, which Sampler uses.
  return {name, query, R::kInteger, 1, Role::kSetBeforeUse, true, restore, target, 0};
}

// The framebuffer bindings and viewport are handed over, and the scissor box loosely so. None of
// these has a restore. Every capability after them is a Switch.
std::vector<GLStatePiece> HandedAndCapabilities() {
  return {
      Handed(GL_NAMED(GL_DRAW_FRAMEBUFFER_BINDING), R::kInteger, Role::kHandedOver),
      Handed(GL_NAMED(GL_READ_FRAMEBUFFER_BINDING), R::kInteger, Role::kHandedOver),
      Handed(GL_NAMED(GL_VIEWPORT), R::kRect, Role::kHandedOver),
      Handed(GL_NAMED(GL_SCISSOR_BOX), R::kRect, Role::kHandedOverLoosely),
      Switch(GL_NAMED(GL_BLEND)),
      Switch(GL_NAMED(GL_COLOR_LOGIC_OP)),
      Switch(GL_NAMED(GL_CULL_FACE)),
      Switch(GL_NAMED(GL_DEPTH_CLAMP)),
      Switch(GL_NAMED(GL_DEPTH_TEST)),
      Switch(GL_NAMED(GL_DITHER), 1),
      Switch(GL_NAMED(GL_FRAMEBUFFER_SRGB)),
      Switch(GL_NAMED(GL_LINE_SMOOTH)),
      Switch(GL_NAMED(GL_MULTISAMPLE), 1),
      Switch(GL_NAMED(GL_POLYGON_OFFSET_FILL)),
      Switch(GL_NAMED(GL_POLYGON_OFFSET_LINE)),
      Switch(GL_NAMED(GL_POLYGON_OFFSET_POINT)),
      Switch(GL_NAMED(GL_POLYGON_SMOOTH)),
      Switch(GL_NAMED(GL_PRIMITIVE_RESTART)),
      Switch(GL_NAMED(GL_PROGRAM_POINT_SIZE)),
      Switch(GL_NAMED(GL_RASTERIZER_DISCARD)),
      Switch(GL_NAMED(GL_SAMPLE_ALPHA_TO_COVERAGE)),
      Switch(GL_NAMED(GL_SAMPLE_ALPHA_TO_ONE)),
      Switch(GL_NAMED(GL_SAMPLE_COVERAGE)),
      Switch(GL_NAMED(GL_SAMPLE_MASK)),
      Switch(GL_NAMED(GL_SCISSOR_TEST)),
      Switch(GL_NAMED(GL_STENCIL_TEST)),
      Switch(GL_NAMED(GL_TEXTURE_CUBE_MAP_SEAMLESS)),
      Switch(GL_NAMED(GL_CLIP_DISTANCE0)),
      Switch(GL_NAMED(GL_CLIP_DISTANCE1)),
      Switch(GL_NAMED(GL_CLIP_DISTANCE2)),
      Switch(GL_NAMED(GL_CLIP_DISTANCE3)),
      Switch(GL_NAMED(GL_CLIP_DISTANCE4)),
      Switch(GL_NAMED(GL_CLIP_DISTANCE5)),
  };
}

// GL_TEXTURE_BUFFER is kNotRead, so ReadGLStatePiece skips it, but its Buffer restore still
// unbinds that target.
std::vector<GLStatePiece> Bindings() {
  return {
      Bound(GL_NAMED(GL_CURRENT_PROGRAM), Program),
      Bound(GL_NAMED(GL_PROGRAM_PIPELINE_BINDING), Pipeline),
      Bound(GL_NAMED(GL_VERTEX_ARRAY_BINDING), VertexArray),
      Bound(GL_NAMED(GL_ARRAY_BUFFER_BINDING), Buffer, GL_ARRAY_BUFFER),
      // The bound vertex array's: vertex array 0 bound puts it back.
      Bound(GL_NAMED(GL_ELEMENT_ARRAY_BUFFER_BINDING), nullptr),
      Bound(GL_NAMED(GL_UNIFORM_BUFFER_BINDING), Buffer, GL_UNIFORM_BUFFER),
      Bound(GL_NAMED(GL_PIXEL_PACK_BUFFER_BINDING), Buffer, GL_PIXEL_PACK_BUFFER),
      Bound(GL_NAMED(GL_PIXEL_UNPACK_BUFFER_BINDING), Buffer, GL_PIXEL_UNPACK_BUFFER),
      Bound(GL_NAMED(GL_COPY_READ_BUFFER_BINDING), Buffer, GL_COPY_READ_BUFFER),
      Bound(GL_NAMED(GL_COPY_WRITE_BUFFER_BINDING), Buffer, GL_COPY_WRITE_BUFFER),
      Bound(GL_NAMED(GL_DRAW_INDIRECT_BUFFER_BINDING), Buffer, GL_DRAW_INDIRECT_BUFFER),
      Bound(GL_NAMED(GL_TRANSFORM_FEEDBACK_BUFFER_BINDING), Buffer, GL_TRANSFORM_FEEDBACK_BUFFER),
      Bound(GL_NAMED(GL_RENDERBUFFER_BINDING), Renderbuffer),
      {GL_NAMED(GL_TEXTURE_BUFFER), R::kNotRead, 1, Role::kBinding, false, Buffer,
       GL_TEXTURE_BUFFER, 0},
  };
}

// Within each group only the first piece names a restore, and the comments beside them say which
// other pieces that call resets.
std::vector<GLStatePiece> Settings() {
  return {
      Setting(GL_NAMED(GL_BLEND_SRC_RGB), R::kEnum, Blend),  // GL_BLEND_COLOR too
      Setting(GL_NAMED(GL_BLEND_DST_RGB), R::kEnum, nullptr),
      Setting(GL_NAMED(GL_BLEND_SRC_ALPHA), R::kEnum, nullptr),
      Setting(GL_NAMED(GL_BLEND_DST_ALPHA), R::kEnum, nullptr),
      Setting(GL_NAMED(GL_BLEND_EQUATION_RGB), R::kEnum, nullptr),
      Setting(GL_NAMED(GL_BLEND_EQUATION_ALPHA), R::kEnum, nullptr),
      Setting(GL_NAMED(GL_DEPTH_FUNC), R::kEnum, Depth),      // GL_DEPTH_RANGE, GL_DEPTH_WRITEMASK
      Setting(GL_NAMED(GL_STENCIL_FUNC), R::kEnum, Stencil),  // every GL_STENCIL_ piece
      Setting(GL_NAMED(GL_STENCIL_FAIL), R::kEnum, nullptr),
      Setting(GL_NAMED(GL_STENCIL_PASS_DEPTH_FAIL), R::kEnum, nullptr),
      Setting(GL_NAMED(GL_STENCIL_PASS_DEPTH_PASS), R::kEnum, nullptr),
      Setting(GL_NAMED(GL_STENCIL_BACK_FUNC), R::kEnum, nullptr),
      Setting(GL_NAMED(GL_STENCIL_BACK_FAIL), R::kEnum, nullptr),
      Setting(GL_NAMED(GL_STENCIL_BACK_PASS_DEPTH_FAIL), R::kEnum, nullptr),
      Setting(GL_NAMED(GL_STENCIL_BACK_PASS_DEPTH_PASS), R::kEnum, nullptr),
      Setting(GL_NAMED(GL_CULL_FACE_MODE), R::kEnum, CullFace),
      Setting(GL_NAMED(GL_FRONT_FACE), R::kEnum, FrontFace),
      Setting(GL_NAMED(GL_PROVOKING_VERTEX), R::kEnum, ProvokingVertex),
      Setting(GL_NAMED(GL_STENCIL_REF), R::kInteger, nullptr),
      Setting(GL_NAMED(GL_STENCIL_VALUE_MASK), R::kInteger, nullptr),
      Setting(GL_NAMED(GL_STENCIL_WRITEMASK), R::kInteger, nullptr),
      Setting(GL_NAMED(GL_STENCIL_BACK_REF), R::kInteger, nullptr),
      Setting(GL_NAMED(GL_STENCIL_BACK_VALUE_MASK), R::kInteger, nullptr),
      Setting(GL_NAMED(GL_STENCIL_BACK_WRITEMASK), R::kInteger, nullptr),
  };
}

// Holds the pack and unpack stores followed by float and boolean values. GL_POLYGON_MODE reads two
// enums and GL_COLOR_WRITEMASK four booleans.
std::vector<GLStatePiece> PixelStoreAndValues() {
  return {
      Store(GL_NAMED(GL_PACK_ALIGNMENT), 4),
      Store(GL_NAMED(GL_PACK_ROW_LENGTH)),
      Store(GL_NAMED(GL_PACK_SKIP_ROWS)),
      Store(GL_NAMED(GL_PACK_SKIP_PIXELS)),
      Store(GL_NAMED(GL_PACK_IMAGE_HEIGHT)),
      Store(GL_NAMED(GL_PACK_SKIP_IMAGES)),
      Store(GL_NAMED(GL_PACK_SWAP_BYTES)),
      Store(GL_NAMED(GL_PACK_LSB_FIRST)),
      Store(GL_NAMED(GL_UNPACK_ALIGNMENT), 4),
      Store(GL_NAMED(GL_UNPACK_ROW_LENGTH)),
      Store(GL_NAMED(GL_UNPACK_SKIP_ROWS)),
      Store(GL_NAMED(GL_UNPACK_SKIP_PIXELS)),
      Store(GL_NAMED(GL_UNPACK_IMAGE_HEIGHT)),
      Store(GL_NAMED(GL_UNPACK_SKIP_IMAGES)),
      Store(GL_NAMED(GL_UNPACK_SWAP_BYTES)),
      Store(GL_NAMED(GL_UNPACK_LSB_FIRST)),
      Setting(GL_NAMED(GL_BLEND_COLOR), R::kFloats, nullptr, 4),
      Setting(GL_NAMED(GL_DEPTH_RANGE), R::kFloats, nullptr, 2),
      Setting(GL_NAMED(GL_LINE_WIDTH), R::kFloats, LineWidth),
      Setting(GL_NAMED(GL_POINT_SIZE), R::kFloats, PointSize),
      Setting(GL_NAMED(GL_POLYGON_OFFSET_FACTOR), R::kFloats, PolygonOffset),  // and UNITS
      Setting(GL_NAMED(GL_POLYGON_OFFSET_UNITS), R::kFloats, nullptr),
      Setting(GL_NAMED(GL_SAMPLE_COVERAGE_VALUE), R::kFloats, SampleCoverage),  // and INVERT
      Setting(GL_NAMED(GL_DEPTH_WRITEMASK), R::kBooleans, nullptr),
      Setting(GL_NAMED(GL_SAMPLE_COVERAGE_INVERT), R::kBooleans, nullptr),
      Setting(GL_NAMED(GL_COLOR_WRITEMASK), R::kBooleans, ColorMask, 4),
      Setting(GL_NAMED(GL_POLYGON_MODE), R::kEnum, PolygonMode, 2),
  };
}

// GL_ACTIVE_TEXTURE reads as a texture unit rather than an integer. The attribute-list entry uses
// GL_MAX_VERTEX_ATTRIBS only as its query field, since ReadAttributeList asks for that limit
// itself.
std::vector<GLStatePiece> SetBeforeUse() {
  return {
      Setting(GL_NAMED(GL_COLOR_CLEAR_VALUE), R::kFloats, ClearColor, 4, Role::kSetBeforeUse),
      Setting(GL_NAMED(GL_DEPTH_CLEAR_VALUE), R::kFloats, ClearDepth, 1, Role::kSetBeforeUse),
      Setting(GL_NAMED(GL_STENCIL_CLEAR_VALUE), R::kInteger, ClearStencil, 1, Role::kSetBeforeUse),
      Setting(GL_NAMED(GL_ACTIVE_TEXTURE), R::kTextureUnit, ActiveTexture, 1, Role::kSetBeforeUse),
      OnUnit(GL_NAMED(GL_TEXTURE_BINDING_2D), Texture, GL_TEXTURE_2D),
      OnUnit(GL_NAMED(GL_TEXTURE_BINDING_1D), Texture, GL_TEXTURE_1D),
      OnUnit(GL_NAMED(GL_TEXTURE_BINDING_1D_ARRAY), Texture, GL_TEXTURE_1D_ARRAY),
      OnUnit(GL_NAMED(GL_TEXTURE_BINDING_2D_ARRAY), Texture, GL_TEXTURE_2D_ARRAY),
      OnUnit(GL_NAMED(GL_TEXTURE_BINDING_2D_MULTISAMPLE), Texture, GL_TEXTURE_2D_MULTISAMPLE),
      OnUnit(GL_NAMED(GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY), Texture,
             GL_TEXTURE_2D_MULTISAMPLE_ARRAY),
      OnUnit(GL_NAMED(GL_TEXTURE_BINDING_3D), Texture, GL_TEXTURE_3D),
      OnUnit(GL_NAMED(GL_TEXTURE_BINDING_CUBE_MAP), Texture, GL_TEXTURE_CUBE_MAP),
      OnUnit(GL_NAMED(GL_TEXTURE_BINDING_CUBE_MAP_ARRAY), Texture, GL_TEXTURE_CUBE_MAP_ARRAY),
      OnUnit(GL_NAMED(GL_TEXTURE_BINDING_RECTANGLE), Texture, GL_TEXTURE_RECTANGLE),
      OnUnit(GL_NAMED(GL_TEXTURE_BINDING_BUFFER), Texture, GL_TEXTURE_BUFFER),
      OnUnit(GL_NAMED(GL_SAMPLER_BINDING), Sampler),
      // The bound vertex array's: vertex array 0 bound puts them back.
      {"GL_VERTEX_ATTRIB_ARRAY_ENABLED", GL_MAX_VERTEX_ATTRIBS, R::kAttributeList, 1,
       Role::kBinding, false, nullptr, 0, 0},
  };
}

#undef GL_NAMED

// Searches linearly and the first match wins. Unlisted values print with at least four hex digits,
// so 0x12 prints as "0x0012".
std::string EnumText(GLint value) {
  for (const NamedEnum& named : kEnumNames) {
    if (named.value == static_cast<GLenum>(value)) return named.name;
  }
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
  return text;
}

std::string FloatText(GLfloat value) {
  char text[32];
  // %g keeps six significant digits, so 0.1234567 prints as 0.123457, and two floats that differ
  // only past the sixth digit print alike.
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

// Drops any error flag raised; true when none was.
bool NoError() {
  bool clean = true;
  // Takes at most 16 flags per call. Any flag makes it false, including one raised before the
  // caller's own query.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) clean = false;
  return clean;
}

// The enabled arrays of the bound vertex array; false when the context refuses to say (a core
// context may, for vertex array 0).
bool ReadAttributeList(std::string* value) {
  // Walks every index below GL_MAX_VERTEX_ATTRIBS and joins the enabled ones, giving for example
  // "0,2", or "none" when none are enabled. On the first error it returns false and leaves value
  // unchanged.
  GLint attributes = 0, enabled = 0;
  glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
  std::string list;
  for (GLint index = 0; index < attributes; ++index) {
    glGetVertexAttribiv(static_cast<GLuint>(index), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    if (!NoError()) return false;
    if (enabled) list += (list.empty() ? "" : ",") + std::to_string(index);
  }
  *value = list.empty() ? "none" : list;
  return true;
}

// The values read by glGetIntegerv, glGetFloatv or glGetBooleanv as text, joined by commas.
std::string ValuesText(const GLStatePiece& piece) {
  // Four slots fit the largest count any piece declares (viewport, blend colour, colour mask), and
  // the loop below also stops at 4.
  GLint integers[4] = {0, 0, 0, 0};
  GLfloat floats[4] = {0, 0, 0, 0};
  GLboolean flags[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
  if (piece.reading == R::kFloats) glGetFloatv(piece.query, floats);
  if (piece.reading == R::kBooleans) glGetBooleanv(piece.query, flags);
  if (piece.reading == R::kInteger || piece.reading == R::kEnum || piece.reading == R::kRect ||
      piece.reading == R::kTextureUnit) {
    glGetIntegerv(piece.query, integers);
  }
  if (piece.reading == R::kRect) {
    char text[64];
    // A viewport at 0,0 of 1280 by 720 prints as "0,0 1280x720".
    std::snprintf(text, sizeof text, "%d,%d %dx%d", integers[0], integers[1], integers[2],
                  integers[3]);
    return text;
  }
  if (piece.reading == R::kTextureUnit)
    return "GL_TEXTURE" + std::to_string(integers[0] - GL_TEXTURE0);
  std::string text;
  // Joins count values with commas. Integers print in decimal, enums by name, booleans as true or
  // false.
  for (int i = 0; i < piece.count && i < 4; ++i) {
    if (i) text += ",";
    if (piece.reading == R::kFloats) text += FloatText(floats[i]);
    if (piece.reading == R::kBooleans) text += flags[i] ? "true" : "false";
    if (piece.reading == R::kInteger) text += std::to_string(integers[i]);
    if (piece.reading == R::kEnum) text += EnumText(integers[i]);
  }
  return text;
}

}  // namespace

const std::vector<GLStatePiece>& GLStatePieces() {
  // A function-local static is built once on the first call, and later calls return the same
  // vector, so references into it stay valid. The groups are joined in the order listed.
  static const std::vector<GLStatePiece> pieces = [] {
    std::vector<GLStatePiece> all;
    for (const auto& part :
         {HandedAndCapabilities(), Bindings(), Settings(), PixelStoreAndValues(), SetBeforeUse()}) {
      all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  }();
  return pieces;
}

bool ReadGLStatePiece(const GLStatePiece& piece, std::string* value) {
  // kNotRead answers false without touching value.
  switch (piece.reading) {
    case R::kNotRead:
      return false;
    case R::kAttributeList:
      return ReadAttributeList(value);
    case R::kEnabled: {
      // Capabilities read as "on" or "off".
      const bool on = glIsEnabled(piece.query);
      *value = on ? "on" : "off";
      break;
    }
    default:
      *value = ValuesText(piece);
  }
  // value is written before the error check, so a false answer can still leave text from a query
  // that raised an error.
  return NoError();
}

}  // namespace client
