/*
 * Builds the process's single GL context on first request and makes it current again on each later
 * request, keeping the first failure's reason for every later call. It also makes the host-side
 * input textures the tests draw from, and deletes them.
 */
#include "tests/support/GLTestContext.h"

#include <GL/glew.h>

#include "tools/glcontext/GLContext.h"

namespace testsupport {

namespace {

// A function-local static, so the display is built on first use and lasts until the process exits;
// Context below works the same way.
glcontext::HeadlessDisplay& Display() {
  static glcontext::HeadlessDisplay display;
  return display;
}

glcontext::GLContext& Context() {
  static glcontext::GLContext context;
  return context;
}

}  // namespace

bool EnsureGLContext(std::string* error) {
  static bool created = false;
  static std::string failure;
  // Creation is tried only once: a failure leaves `failure` non-empty, and later calls answer
  // false with that same reason without trying again.
  if (!created && failure.empty()) {
    // The context is created only if the display is ready, because the && stops there otherwise.
    if (Display().Ensure(&failure) && Context().Create(4, 1, &failure)) created = true;
  }
  // Made current on every call, so a test that ran ReleaseGLContextFromThread gets the context
  // back.
  if (created) Context().MakeCurrent();
  *error = failure;
  return created;
}

void ReleaseGLContextFromThread() {
  glcontext::GLContext::ClearCurrent();
}
void MakeGLContextCurrentAgain() {
  Context().MakeCurrent();
}

HostTexture MakeInputTexture(std::uint32_t width, std::uint32_t height, std::uint32_t hardwareWidth,
                             std::uint32_t hardwareHeight,
                             const std::vector<std::uint8_t>& pixels) {
  HostTexture texture;
  texture.info = {width, height, hardwareWidth, hardwareHeight, 0};
  glGenTextures(1, &texture.name);
  glBindTexture(GL_TEXTURE_2D, texture.name);
  // Storage for the whole hardware size with no data; only the lower-left width x height corner is
  // filled below.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(hardwareWidth),
               static_cast<GLsizei>(hardwareHeight), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // Rows are read with no padding between them; for example, width 3 gives rows of 12 bytes.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (!pixels.empty()) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width),
                    static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  texture.info.handle = texture.name;
  return texture;
}

// The name is zeroed, and glDeleteTextures ignores name 0, so a second call does nothing.
void DeleteTexture(HostTexture* texture) {
  glDeleteTextures(1, &texture->name);
  texture->name = 0;
}

}  // namespace testsupport
