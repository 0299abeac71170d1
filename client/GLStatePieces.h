// The GL state a host hands a module and a module may leave changed, described once: each piece's
// GL name (as messages name it), how it is read and written as text ("on", "GL_ONE",
// "0,0 64x48"), what part it plays for the host, and how it is put back at its default. The
// host's reset (HostGLState.h), plughost check's snapshot and the tests' records all go by it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace client {

// How a piece is read, and so how its value is written.
enum class GLReading {
  kEnabled,        // glIsEnabled: "on" or "off"
  kInteger,        // glGetIntegerv: "5"
  kEnum,           // glGetIntegerv, each value by its GL name: "GL_ONE", "GL_FILL,GL_FILL"
  kRect,           // glGetIntegerv of four: "0,0 64x48"
  kFloats,         // glGetFloatv: "0,0,0,0"
  kBooleans,       // glGetBooleanv: "true,false"
  kTextureUnit,    // glGetIntegerv of a unit: "GL_TEXTURE3"
  kAttributeList,  // the enabled vertex attribute arrays: "none" or "0,3"
  kNotRead,        // reset only: no query reads it back on every context
};

// What the piece is to a host.
enum class GLStateRole {
  kHandedOver,         // set from the host's framebuffer and viewport before each call
  kHandedOverLoosely,  // handed over, but a host sets it before it uses it (the scissor box)
  kBinding,            // an object bound, or the bound vertex array's arrays: none by default
  kSetting,            // a setting at its default
  kSetBeforeUse,       // at its default, but a host sets it before it uses it
};

struct GLStatePiece;
// Puts a piece back at its default; `unit` is the texture unit of a per-unit piece (active).
using GLRestore = void (*)(const GLStatePiece& piece, unsigned unit);

struct GLStatePiece {
  const char* name;     // "GL_BLEND", "GL_TEXTURE_BINDING_2D"
  std::uint32_t query;  // the enum it is read by
  GLReading reading;
  int count;  // values read
  GLStateRole role;
  bool perTextureUnit;  // one on each texture unit
  // Null for the pieces another piece's restore puts back with it (its comment says which)
  // and for the handed-over pieces, which ResetGLState sets from its arguments.
  GLRestore restore;
  std::uint32_t target;  // what restore acts on: the buffer or texture target bound to
  int defaultValue;      // of a capability (1 on, 0 off) or a pixel-store value
};

// Every piece, in the order reports list them; the per-texture-unit pieces together.
const std::vector<GLStatePiece>& GLStatePieces();

// Reads `piece` (on the active texture unit when it is per unit) as text. False, with every GL
// error flag raised meanwhile cleared, when the context refused to answer. Needs a current GL
// context with no error flag raised before.
bool ReadGLStatePiece(const GLStatePiece& piece, std::string* value);

}  // namespace client
