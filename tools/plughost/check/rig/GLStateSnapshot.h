// The GL state a module may leave behind, read in one go: every piece client/GLStatePieces.h
// describes (the texture units' pieces on the units asked for) that the context answers. Each
// item keeps its GL name and its value as the reports write it ("on", "GL_ONE", "0,0 64x48"), so
// two snapshots compare item by item. Items the driver refuses to answer (a GL error) are left
// out rather than guessed. Needs a current GL context; reading leaves the state as it was (the
// active texture unit included) and no GL error behind.
#pragma once

#include <string>
#include <vector>

namespace plughost::check {

struct GLStateItem {
  std::string name;   // "GL_BLEND", "GL_TEXTURE_BINDING_2D (unit 3)"
  std::string value;  // "on", "GL_ONE", "0,0 64x48", "5"
  // Part of what the host hands over (its framebuffer, the viewport and scissor box): after a
  // call it must be as handed, not at its default.
  bool handed = false;
  // Left changed, it harms only a host that uses it without setting it first (which hosts do
  // for clear values, texture units and the scissor box): worth a warning, not a failure.
  bool lenient = false;
};

class GLStateSnapshot {
 public:
  // Reads the state; texture units from 0 up to `textureUnits` (at most what the context has).
  static GLStateSnapshot Take(int textureUnits);
  const std::vector<GLStateItem>& Items() const { return items; }
  // The item of that name, or null.
  const GLStateItem* Find(const std::string& name) const;

 private:
  std::vector<GLStateItem> items;
  friend class SnapshotReader;
};

// GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS of the current context.
int TextureUnitsOfContext();

}  // namespace plughost::check
