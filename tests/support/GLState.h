// What a host checks after lending its context to a module: no GL error pending, and every
// binding the module may touch back at its GL default (program 0, GL_TEXTURE0 active, texture 0
// on GL_TEXTURE_2D of unit 0, vertex array 0, array buffer 0). After a frame, also that the
// rest of the state a full-screen pass could change is as the host left it, with the host's
// framebuffer bound and the viewport on the input texture. Header-only and free of the test
// framework, so the fuzzer uses it too.
#pragma once

#include <GL/glew.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace testsupport {

// "" when all is as it should be; otherwise one clause per problem. Reading clears the errors.
inline std::string GLStateProblems() {
  std::string problems;
  constexpr int kMaxErrorsReported = 8;  // a lost context can report errors forever
  for (int i = 0; i < kMaxErrorsReported; ++i) {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) break;
    problems += "GL error " + std::to_string(error) + "; ";
  }
  struct Binding {
    GLenum query;
    GLint expected;
    const char* what;
  };
  const Binding bindings[] = {
      {GL_CURRENT_PROGRAM, 0, "program in use"},
      {GL_ACTIVE_TEXTURE, GL_TEXTURE0, "active texture unit"},
      {GL_VERTEX_ARRAY_BINDING, 0, "vertex array"},
      {GL_ARRAY_BUFFER_BINDING, 0, "array buffer"},
  };
  for (const Binding& binding : bindings) {
    GLint value = -1;
    glGetIntegerv(binding.query, &value);
    if (value != binding.expected) {
      problems += std::string(binding.what) + " is " + std::to_string(value) + "; ";
    }
  }
  // The 2D texture of unit 0, asked on unit 0 whichever unit is active.
  GLint activeUnit = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
  glActiveTexture(GL_TEXTURE0);
  GLint texture = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  glActiveTexture(static_cast<GLenum>(activeUnit));
  if (texture != 0) problems += "2D texture " + std::to_string(texture) + " bound; ";
  return problems;
}

// The GL state a full-screen pass could change and leave changed, beyond the bindings above:
// the capabilities (blend, depth, scissor, cull face, stencil, sRGB writes), the blend function
// and equation, the colour and depth masks, the depth, cull and stencil settings, the scissor
// box, the viewport, the framebuffer bindings and the pixel-store state.
class GLStateSnapshot {
 public:
  static GLStateSnapshot Capture() {
    GLStateSnapshot snapshot;
    for (const Item& item : Items()) {
      std::vector<GLint> value(static_cast<std::size_t>(item.count), -1);
      if (item.capability) {
        value[0] = glIsEnabled(item.query) ? 1 : 0;
      } else {
        glGetIntegerv(item.query, value.data());
      }
      snapshot.values.push_back(value);
    }
    return snapshot;
  }

  // One clause per item whose value differs from `before`, skipping the queries in `skipped`.
  std::string ChangesFrom(const GLStateSnapshot& before,
                          std::initializer_list<GLenum> skipped = {}) const {
    std::string changes;
    const std::vector<Item>& items = Items();
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (std::find(skipped.begin(), skipped.end(), items[i].query) != skipped.end()) continue;
      if (values[i] != before.values[i]) {
        changes += std::string(items[i].what) + " changed from " + Text(before.values[i]) + " to " +
                   Text(values[i]) + "; ";
      }
    }
    return changes;
  }

  std::vector<GLint> Value(GLenum query) const {
    const std::vector<Item>& items = Items();
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i].query == query) return values[i];
    }
    return {};
  }

 private:
  struct Item {
    GLenum query;
    int count;
    bool capability;  // asked with glIsEnabled
    const char* what;
  };
  static const std::vector<Item>& Items() {
    static const std::vector<Item> items = {
        {GL_BLEND, 1, true, "blending"},
        {GL_DEPTH_TEST, 1, true, "depth test"},
        {GL_SCISSOR_TEST, 1, true, "scissor test"},
        {GL_CULL_FACE, 1, true, "face culling"},
        {GL_STENCIL_TEST, 1, true, "stencil test"},
        {GL_FRAMEBUFFER_SRGB, 1, true, "sRGB framebuffer"},
        {GL_BLEND_SRC_RGB, 1, false, "blend source RGB"},
        {GL_BLEND_DST_RGB, 1, false, "blend destination RGB"},
        {GL_BLEND_SRC_ALPHA, 1, false, "blend source alpha"},
        {GL_BLEND_DST_ALPHA, 1, false, "blend destination alpha"},
        {GL_BLEND_EQUATION_RGB, 1, false, "blend equation RGB"},
        {GL_BLEND_EQUATION_ALPHA, 1, false, "blend equation alpha"},
        {GL_COLOR_WRITEMASK, 4, false, "colour mask"},
        {GL_DEPTH_WRITEMASK, 1, false, "depth mask"},
        {GL_DEPTH_FUNC, 1, false, "depth function"},
        {GL_CULL_FACE_MODE, 1, false, "culled face"},
        {GL_FRONT_FACE, 1, false, "front face"},
        {GL_STENCIL_FUNC, 1, false, "stencil function"},
        {GL_STENCIL_WRITEMASK, 1, false, "stencil mask"},
        {GL_SCISSOR_BOX, 4, false, "scissor box"},
        {GL_VIEWPORT, 4, false, "viewport"},
        {GL_DRAW_FRAMEBUFFER_BINDING, 1, false, "draw framebuffer"},
        {GL_READ_FRAMEBUFFER_BINDING, 1, false, "read framebuffer"},
        {GL_UNPACK_ALIGNMENT, 1, false, "unpack alignment"},
        {GL_UNPACK_ROW_LENGTH, 1, false, "unpack row length"},
        {GL_UNPACK_SKIP_ROWS, 1, false, "unpack skipped rows"},
        {GL_UNPACK_SKIP_PIXELS, 1, false, "unpack skipped pixels"},
        {GL_PACK_ALIGNMENT, 1, false, "pack alignment"},
        {GL_PACK_ROW_LENGTH, 1, false, "pack row length"},
        {GL_PACK_SKIP_ROWS, 1, false, "pack skipped rows"},
        {GL_PACK_SKIP_PIXELS, 1, false, "pack skipped pixels"},
    };
    return items;
  }
  static std::string Text(const std::vector<GLint>& value) {
    std::string text;
    for (GLint part : value) text += (text.empty() ? "" : ",") + std::to_string(part);
    return text;
  }

  std::vector<std::vector<GLint>> values;
};

// A host that keeps its own program, vertex array, active unit, unit-0 texture and framebuffer
// bound while it calls the module, and its own settings of everything GLStateSnapshot covers,
// none of which changes what a full-screen pass draws (capabilities stay off, the colour mask
// all on). A frame must leave the GL defaults of the bindings behind and the settings as found.
class HostGLState {
 public:
  HostGLState() {
    const char* vertexSource = "#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    const char* fragmentSource =
        "#version 410 core\nout vec4 color;\nvoid main() { color = vec4(1.0); }\n";
    const GLuint vertex = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(vertex, 1, &vertexSource, nullptr);
    glCompileShader(vertex);
    const GLuint fragment = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(fragment, 1, &fragmentSource, nullptr);
    glCompileShader(fragment);
    program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);  // a name becomes an object when first bound
    glBindVertexArray(0);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  ~HostGLState() {
    glUseProgram(0);
    glBindVertexArray(0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteProgram(program);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteTextures(1, &texture);
    glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    glBlendEquation(GL_FUNC_ADD);
    glDepthFunc(GL_LESS);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glStencilFunc(GL_ALWAYS, 0, ~0u);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
  }
  HostGLState(const HostGLState&) = delete;
  HostGLState& operator=(const HostGLState&) = delete;

  // Puts the host's bindings and settings in place and answers the state as the module finds it.
  GLStateSnapshot Apply() const {
    glUseProgram(program);
    glBindVertexArray(vertexArray);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glActiveTexture(GL_TEXTURE3);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (GLenum capability : {GL_BLEND, GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_CULL_FACE,
                              GL_STENCIL_TEST, GL_FRAMEBUFFER_SRGB}) {
      glDisable(capability);
    }
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBlendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_MAX);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthFunc(GL_GREATER);
    glCullFace(GL_FRONT);
    glFrontFace(GL_CW);
    glStencilFunc(GL_NEVER, 1, 0xFF);
    glScissor(1, 2, 3, 4);
    glViewport(5, 6, 7, 8);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    return GLStateSnapshot::Capture();
  }

 private:
  GLuint program = 0;
  GLuint vertexArray = 0;
  GLuint texture = 0;
};

// What a host checks after a frame drawn into `framebuffer` from an input texture of
// hardwareWidth x hardwareHeight, given the state captured just before: GLStateProblems(), the
// host's framebuffer bound for drawing and reading, the viewport (0, 0, hardwareWidth,
// hardwareHeight), and everything else GLStateSnapshot covers as it was.
inline std::string FrameStateProblems(const GLStateSnapshot& before, GLuint framebuffer,
                                      std::uint32_t hardwareWidth, std::uint32_t hardwareHeight) {
  std::string problems = GLStateProblems();
  const GLStateSnapshot after = GLStateSnapshot::Capture();
  problems += after.ChangesFrom(
      before, {GL_VIEWPORT, GL_DRAW_FRAMEBUFFER_BINDING, GL_READ_FRAMEBUFFER_BINDING});
  const std::vector<GLint> viewport = {0, 0, static_cast<GLint>(hardwareWidth),
                                       static_cast<GLint>(hardwareHeight)};
  if (after.Value(GL_VIEWPORT) != viewport) problems += "viewport not the texture's size; ";
  const std::vector<GLint> bound = {static_cast<GLint>(framebuffer)};
  if (after.Value(GL_DRAW_FRAMEBUFFER_BINDING) != bound) {
    problems += "host framebuffer not bound for drawing; ";
  }
  if (after.Value(GL_READ_FRAMEBUFFER_BINDING) != bound) {
    problems += "host framebuffer not bound for reading; ";
  }
  return problems;
}

}  // namespace testsupport
