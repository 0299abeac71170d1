#include "client/HostGLState.h"

#include <GL/glew.h>

#include <cstdio>
#include <string>

namespace client {

namespace {

// Texture units put back to no texture and no sampler: more than any module here binds, few
// enough that the reset stays a small fraction of a frame.
constexpr GLuint kResetTextureUnits = 16;
constexpr int kMaxGLErrors = 8;

void ResetCapabilities() {
  static const GLenum kOff[] = {GL_BLEND,
                                GL_COLOR_LOGIC_OP,
                                GL_CULL_FACE,
                                GL_DEPTH_CLAMP,
                                GL_DEPTH_TEST,
                                GL_LINE_SMOOTH,
                                GL_POLYGON_OFFSET_FILL,
                                GL_POLYGON_OFFSET_LINE,
                                GL_POLYGON_OFFSET_POINT,
                                GL_POLYGON_SMOOTH,
                                GL_PRIMITIVE_RESTART,
                                GL_PROGRAM_POINT_SIZE,
                                GL_RASTERIZER_DISCARD,
                                GL_SAMPLE_ALPHA_TO_COVERAGE,
                                GL_SAMPLE_ALPHA_TO_ONE,
                                GL_SAMPLE_COVERAGE,
                                GL_SAMPLE_MASK,
                                GL_SCISSOR_TEST,
                                GL_STENCIL_TEST,
                                GL_FRAMEBUFFER_SRGB,
                                GL_TEXTURE_CUBE_MAP_SEAMLESS,
                                GL_CLIP_DISTANCE0,
                                GL_CLIP_DISTANCE1,
                                GL_CLIP_DISTANCE2,
                                GL_CLIP_DISTANCE3,
                                GL_CLIP_DISTANCE4,
                                GL_CLIP_DISTANCE5};
  for (GLenum capability : kOff) glDisable(capability);
  glEnable(GL_DITHER);
  glEnable(GL_MULTISAMPLE);
}

void ResetFixedFunction() {
  glBlendEquation(GL_FUNC_ADD);
  glBlendFunc(GL_ONE, GL_ZERO);
  glBlendColor(0.0f, 0.0f, 0.0f, 0.0f);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  glDepthRange(0.0, 1.0);
  glStencilMask(~0u);
  glStencilFunc(GL_ALWAYS, 0, ~0u);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClearDepth(1.0);
  glClearStencil(0);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glFrontFace(GL_CCW);
  glCullFace(GL_BACK);
  glLineWidth(1.0f);
  glPointSize(1.0f);
  glPolygonOffset(0.0f, 0.0f);
  glSampleCoverage(1.0f, GL_FALSE);
  glProvokingVertex(GL_LAST_VERTEX_CONVENTION);
}

void ResetPixelStore() {
  for (GLenum direction : {GL_PACK_ALIGNMENT, GL_UNPACK_ALIGNMENT}) glPixelStorei(direction, 4);
  static const GLenum kZero[] = {
      GL_PACK_ROW_LENGTH,   GL_PACK_SKIP_ROWS,     GL_PACK_SKIP_PIXELS,    GL_PACK_IMAGE_HEIGHT,
      GL_PACK_SKIP_IMAGES,  GL_PACK_SWAP_BYTES,    GL_PACK_LSB_FIRST,      GL_UNPACK_ROW_LENGTH,
      GL_UNPACK_SKIP_ROWS,  GL_UNPACK_SKIP_PIXELS, GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_IMAGES,
      GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST};
  for (GLenum name : kZero) glPixelStorei(name, 0);
}

void ResetBindings() {
  glUseProgram(0);
  glBindProgramPipeline(0);
  glBindVertexArray(0);
  static const GLenum kBufferTargets[] = {
      GL_ARRAY_BUFFER,         GL_COPY_READ_BUFFER,          GL_COPY_WRITE_BUFFER,
      GL_DRAW_INDIRECT_BUFFER, GL_PIXEL_PACK_BUFFER,         GL_PIXEL_UNPACK_BUFFER,
      GL_TEXTURE_BUFFER,       GL_TRANSFORM_FEEDBACK_BUFFER, GL_UNIFORM_BUFFER};
  for (GLenum target : kBufferTargets) glBindBuffer(target, 0);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  static const GLenum kTextureTargets[] = {
      GL_TEXTURE_1D,       GL_TEXTURE_2D,       GL_TEXTURE_3D,
      GL_TEXTURE_1D_ARRAY, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_RECTANGLE,
      GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BUFFER,   GL_TEXTURE_2D_MULTISAMPLE};
  for (GLuint unit = kResetTextureUnits; unit-- > 0;) {
    glActiveTexture(GL_TEXTURE0 + unit);
    for (GLenum target : kTextureTargets) glBindTexture(target, 0);
    glBindSampler(unit, 0);
  }
}

}  // namespace

void ResetGLState(std::uint32_t framebuffer, const ViewportRect& viewport) {
  ResetCapabilities();
  ResetFixedFunction();
  ResetPixelStore();
  ResetBindings();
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
