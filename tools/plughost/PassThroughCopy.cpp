/*
 * Implements the copy shader used as bench's baseline. Create builds the program and an empty
 * vertex array, Draw renders one triangle covering the viewport, and Destroy releases both. Create
 * must succeed before Draw. Destroy runs again from the destructor and does nothing once the
 * handles are zero.
 */
#include "tools/plughost/PassThroughCopy.h"

#include <GL/glew.h>

#include "tools/glcontext/GLContext.h"

namespace plughost {

namespace {

// The corners come from gl_VertexID alone, (-1,-1), (3,-1) and (-1,3), so no vertex data is
// needed.
const char* const kCopyVertexSource = R"(#version 410 core
out vec2 uv;
void main() {
  // One triangle that covers the viewport: (-1,-1), (3,-1), (-1,3).
  vec2 corner = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
  uv = corner * 0.5 + 0.5;
  gl_Position = vec4(corner, 0.0, 1.0);
}
)";

// uv * MaxUV keeps sampling inside the picture's part of a hardware texture that may be larger.
const char* const kCopyFragmentSource = R"(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D InputTexture;
uniform vec2 MaxUV;
void main() { fragColor = texture(InputTexture, uv * MaxUV); }
)";

}  // namespace

// On a build failure *error carries the compiler's reason, and no vertex array is made.
bool PassThroughCopy::Create(std::string* error) {
  Destroy();
  std::string reason;
  program = glcontext::BuildProgram(kCopyVertexSource, kCopyFragmentSource, &reason);
  if (!program) {
    *error = "the copy shader does not build: " + reason;
    return false;
  }
  glGenVertexArrays(1, &vertexArray);
  return true;
}

// The viewport covers the hardware size, and MaxUV = picture size / hardware size: 720 of 768 rows
// gives 0.9375.
void PassThroughCopy::Draw(const TextureInfo& input, std::uint32_t framebuffer) {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, static_cast<GLsizei>(input.hardwareWidth),
             static_cast<GLsizei>(input.hardwareHeight));
  glUseProgram(program);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, input.handle);
  glUniform1i(glGetUniformLocation(program, "InputTexture"), 0);
  glUniform2f(glGetUniformLocation(program, "MaxUV"),
              static_cast<float>(input.width) / static_cast<float>(input.hardwareWidth),
              static_cast<float>(input.height) / static_cast<float>(input.hardwareHeight));
  glBindVertexArray(vertexArray);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
}

// Handles are zeroed after deletion, so a second Destroy deletes nothing.
void PassThroughCopy::Destroy() {
  if (vertexArray) glDeleteVertexArrays(1, &vertexArray);
  if (program) glDeleteProgram(program);
  vertexArray = 0;
  program = 0;
}

}  // namespace plughost
