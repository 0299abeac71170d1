/*
 * Loads GLEW's entry points for the context just made current and describes that context's
 * renderer; LoadEntryPoints must run after a context is current, since GLEW queries the current
 * one.
 */
#include "tools/glcontext/EntryPoints.h"

#include <GL/glew.h>

#include "tools/glcontext/GLContext.h"

namespace glcontext {

bool LoadEntryPoints(std::string* error) {
  // Without this GLEW only loads functions of extensions the driver advertises, which leaves
  // core-profile entry points such as glGenFramebuffers null.
  glewExperimental = GL_TRUE;
  const GLenum status = glewInit();
  if (status != GLEW_OK) {
    *error = std::string("GLEW cannot load the GL entry points: ") +
             reinterpret_cast<const char*>(glewGetErrorString(status));
    return false;
  }
  // Core profiles reject the extension-string query some loaders still make.
  while (glGetError() != GL_NO_ERROR) {
  }
  return true;
}

std::string GLContext::Renderer() const {
  const GLubyte* renderer = glGetString(GL_RENDERER);
  const GLubyte* version = glGetString(GL_VERSION);
  // Either string can be null when no context is current: the renderer then reads "unknown
  // renderer" and the version part is left out.
  std::string text = renderer ? reinterpret_cast<const char*>(renderer) : "unknown renderer";
  if (version) text += std::string(", OpenGL ") + reinterpret_cast<const char*>(version);
  return text;
}

}  // namespace glcontext
