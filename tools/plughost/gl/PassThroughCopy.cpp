/*
 * Copies a texture into a framebuffer using a shader of its own. Create builds the program, looks
 * up its two uniforms and makes a vertex array and two samplers, nearest and bilinear. Draw and
 * DrawInto both go through DrawRectangle: it sets the viewport to the target rectangle and draws
 * one triangle that covers it, scaling the coordinates by MaxUV so that only the picture's part of
 * a larger texture is read. DrawInto binds a sampler to unit 0 only for its own draw, so elsewhere
 * the texture's own filter applies.
 */
#include "tools/plughost/gl/PassThroughCopy.h"

#include <GL/glew.h>

#include "tools/glcontext/GLContext.h"

namespace plughost {

namespace {

// The texture coordinate is scaled in the vertex shader so that the fragment shader is one
// texture read of an interpolated coordinate, which a software renderer recognises as a copy.
const char* const kCopyVertexSource = R"(#version 410 core
uniform vec2 MaxUV;
out vec2 uv;
void main() {
  // One triangle that covers the viewport: (-1,-1), (3,-1), (-1,3).
  vec2 corner = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
  uv = (corner * 0.5 + 0.5) * MaxUV;
  gl_Position = vec4(corner, 0.0, 1.0);
}
)";

// Where corner is 1, at the viewport's edge, uv reaches MaxUV; the triangle's far corners at 3 lie
// outside the viewport and are clipped.
const char* const kCopyFragmentSource = R"(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D InputTexture;
void main() { fragColor = texture(InputTexture, uv); }
)";

}  // namespace

bool PassThroughCopy::Create(std::string* error) {
  Destroy();
  std::string reason;
  program = glcontext::BuildProgram(kCopyVertexSource, kCopyFragmentSource, &reason);
  if (!program) {
    *error = "the copy shader does not build: " + reason;
    return false;
  }
  // A uniform the compiler dropped has location -1, and GL ignores glUniform calls made to -1.
  inputTextureLocation = glGetUniformLocation(program, "InputTexture");
  maxUVLocation = glGetUniformLocation(program, "MaxUV");
  // A core profile draws only with a vertex array bound, even one with no attributes; the
  // positions come from gl_VertexID.
  glGenVertexArrays(1, &vertexArray);
  glGenSamplers(1, &bilinearSampler);
  glGenSamplers(1, &nearestSampler);
  for (GLuint sampler : {bilinearSampler, nearestSampler}) {
    const GLint filter = sampler == bilinearSampler ? GL_LINEAR : GL_NEAREST;
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, filter);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  return true;
}

void PassThroughCopy::Draw(const TextureInfo& input, std::uint32_t framebuffer) {
  // Viewport of the texture's hardware size from the origin. No sampler is bound, so the texture's
  // own parameters decide the filtering.
  DrawRectangle(input, framebuffer, {0, 0, input.hardwareWidth, input.hardwareHeight});
}

void PassThroughCopy::DrawInto(const TextureInfo& input, std::uint32_t framebuffer,
                               const ViewportRect& where) {
  // Example: a 1280x720 picture into a 1280x720 rectangle uses nearest, so each texel lands on one
  // pixel; into 640x360 it is filtered bilinearly.
  const bool oneToOne = where.width == input.width && where.height == input.height;
  // While bound, the sampler overrides the texture's own filter and wrap settings on unit 0.
  glBindSampler(0, oneToOne ? nearestSampler : bilinearSampler);
  DrawRectangle(input, framebuffer, where);
  // Unbinding restores the texture's own parameters for every later draw.
  glBindSampler(0, 0);
}

void PassThroughCopy::DrawRectangle(const TextureInfo& input, std::uint32_t framebuffer,
                                    const ViewportRect& where) {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(static_cast<GLint>(where.x), static_cast<GLint>(where.y),
             static_cast<GLsizei>(where.width), static_cast<GLsizei>(where.height));
  glUseProgram(program);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, input.handle);
  glUniform1i(inputTextureLocation, 0);
  // Example: a 640x480 picture in a 1024x512 texture gives MaxUV (0.625, 0.9375).
  glUniform2f(maxUVLocation,
              static_cast<float>(input.width) / static_cast<float>(input.hardwareWidth),
              static_cast<float>(input.height) / static_cast<float>(input.hardwareHeight));
  glBindVertexArray(vertexArray);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
}

void PassThroughCopy::Destroy() {
  // Deletes only what exists; the zeros let Destroy run twice and let Create start over.
  if (nearestSampler) glDeleteSamplers(1, &nearestSampler);
  if (bilinearSampler) glDeleteSamplers(1, &bilinearSampler);
  if (vertexArray) glDeleteVertexArrays(1, &vertexArray);
  if (program) glDeleteProgram(program);
  nearestSampler = bilinearSampler = 0;
  vertexArray = 0;
  program = 0;
}

}  // namespace plughost
