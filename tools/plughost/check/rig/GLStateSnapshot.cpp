/*
 * Reads a GL state snapshot by walking the piece list of client/GLStatePieces.h once. Pieces tied
 * to no texture unit are read where they stand, and the first per-unit piece starts one pass over
 * the units that reads every per-unit piece on each unit. SnapshotReader, a friend of
 * GLStateSnapshot, appends to its item list and turns each piece's role into the handed and
 * lenient flags.
 */
#include "tools/plughost/check/rig/GLStateSnapshot.h"

#include <GL/glew.h>

#include <algorithm>
#include <utility>

#include "client/GLStatePieces.h"

namespace plughost::check {

namespace {

using client::GLStatePiece;
using client::GLStateRole;

GLStateItem ItemOf(const GLStatePiece& piece, std::string name, std::string value) {
  GLStateItem item;
  item.name = std::move(name);
  item.value = std::move(value);
  // A kHandedOverLoosely piece is both handed and lenient, kHandedOver is only handed,
  // kSetBeforeUse is only lenient, and any other role is neither.
  item.handed =
      piece.role == GLStateRole::kHandedOver || piece.role == GLStateRole::kHandedOverLoosely;
  item.lenient =
      piece.role == GLStateRole::kHandedOverLoosely || piece.role == GLStateRole::kSetBeforeUse;
  return item;
}

// Drops any error flag raised before.
void ClearErrors() {
  // The loop has no body because each glGetError call in the condition clears one flag; the bound
  // of 16 keeps it finite however many flags stay raised.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

}  // namespace

// Adds the items, each only when reading it raised no GL error.
class SnapshotReader {
 public:
  explicit SnapshotReader(GLStateSnapshot* snapshot) : snapshot(snapshot) {}

  void Add(const GLStatePiece& piece, const std::string& where = "") {
    std::string value;
    // A piece that ReadGLStatePiece cannot read leaves no item. The suffix in `where` keeps
    // per-unit names apart, as "GL_TEXTURE_BINDING_2D (unit 3)".
    if (client::ReadGLStatePiece(piece, &value)) {
      snapshot->items.push_back(ItemOf(piece, piece.name + where, std::move(value)));
    }
  }

  // Every per-unit piece on units 0 up to `units`, unit by unit; the active unit is restored.
  void AddTextureUnits(int units) {
    GLint active = GL_TEXTURE0;
    // The active unit is read first so that the loop's glActiveTexture calls can be undone at the
    // end; it stays GL_TEXTURE0 if the query writes nothing.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (int unit = 0; unit < units; ++unit) {
      const std::string where = " (unit " + std::to_string(unit) + ")";
      glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
      for (const GLStatePiece& piece : client::GLStatePieces()) {
        if (piece.perTextureUnit) Add(piece, where);
      }
    }
    glActiveTexture(static_cast<GLenum>(active));
    // Errors raised while switching units are dropped, so the snapshot leaves none behind.
    ClearErrors();
  }

 private:
  GLStateSnapshot* snapshot;
};

GLStateSnapshot GLStateSnapshot::Take(int textureUnits) {
  ClearErrors();  // what came before is not the snapshot's
  GLStateSnapshot snapshot;
  SnapshotReader reader(&snapshot);
  bool unitsRead = false;
  for (const GLStatePiece& piece : client::GLStatePieces()) {
    if (!piece.perTextureUnit) {
      reader.Add(piece);
    } else if (!unitsRead) {
      // The unit count is capped by the context: asking for 8 on a context with 4 reads units 0 to
      // 3, and 0 or less reads none.
      reader.AddTextureUnits(std::min(textureUnits, TextureUnitsOfContext()));
      unitsRead = true;
    }
  }
  return snapshot;
}

const GLStateItem* GLStateSnapshot::Find(const std::string& name) const {
  // This is a linear search on the full name, unit suffix included, and the first match wins.
  for (const GLStateItem& item : items) {
    if (item.name == name) return &item;
  }
  return nullptr;
}

int TextureUnitsOfContext() {
  // The value starts at 0, so a query that writes nothing gives 0 units.
  GLint units = 0;
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
  return units;
}

}  // namespace plughost::check
