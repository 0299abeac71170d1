#include "client/HostGLState.h"

#include <GL/glew.h>

#include <cstdio>
#include <string>

#include "client/GLStatePieces.h"

namespace client {

namespace {

// Texture units put back to no texture and no sampler: more than any module here binds, few
// enough that the reset stays a small fraction of a frame.
constexpr GLuint kResetTextureUnits = 16;
constexpr int kMaxGLErrors = 8;

// The per-unit pieces of every reset unit, the last unit first so that unit 0 ends active.
void ResetTextureUnits() {
  for (GLuint unit = kResetTextureUnits; unit-- > 0;) {
    glActiveTexture(GL_TEXTURE0 + unit);
    for (const GLStatePiece& piece : GLStatePieces()) {
      if (piece.perTextureUnit && piece.restore) piece.restore(piece, unit);
    }
  }
}

}  // namespace

void ResetGLState(std::uint32_t framebuffer, const ViewportRect& viewport) {
  ResetTextureUnits();
  for (const GLStatePiece& piece : GLStatePieces()) {
    if (!piece.perTextureUnit && piece.restore) piece.restore(piece, 0);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  const GLint x = static_cast<GLint>(viewport.x), y = static_cast<GLint>(viewport.y);
  const GLsizei width = static_cast<GLsizei>(viewport.width);
  const GLsizei height = static_cast<GLsizei>(viewport.height);
  glViewport(x, y, width, height);
  glScissor(x, y, width, height);
}

std::string TakeGLErrors() {
  std::string errors;
  for (int i = 0; i < kMaxGLErrors; ++i) {
    const GLenum code = glGetError();
    if (code == GL_NO_ERROR) break;
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", code);
    if (!errors.empty()) errors += ", ";
    errors += text;
  }
  return errors;
}

}  // namespace client
