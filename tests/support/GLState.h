// What a host checks after lending its context to a module: no GL error pending, and every
// binding the module may touch back at its GL default (program 0, GL_TEXTURE0 active, texture 0
// on GL_TEXTURE_2D of unit 0, vertex array 0, array buffer 0). After a frame, also that the
// rest of the state a full-screen pass could change is as the host left it, with the host's
// framebuffer bound and the viewport on the input texture. Header-only (over hostsession's
// GLStatePieces) and free of the test framework, so the fuzzer uses it too.
#pragma once

#include <GL/glew.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "client/GLStatePieces.h"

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

// The settings a module may change and must leave as it found them: every piece
// client/GLStatePieces.h describes as handed over or as a setting (capabilities, blend, depth,
// stencil and raster settings, masks, pixel store, framebuffers, viewport and scissor box), as
// text. Bindings and the pieces a host sets before it uses them are GLStateProblems' part.
class GLSettingsRecord {
 public:
  static GLSettingsRecord Capture() {
    GLSettingsRecord record;
    // Reading needs no error pending: one left is told by ChangesFrom, not lost.
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) record.errorPending = true;
    for (const client::GLStatePiece& piece : client::GLStatePieces()) {
      std::string value;
      if (Recorded(piece) && client::ReadGLStatePiece(piece, &value)) {
        record.values.emplace_back(piece.name, value);
      }
    }
    return record;
  }

  // One clause per piece whose value differs from `before`, skipping the queries in `skipped`.
  std::string ChangesFrom(const GLSettingsRecord& before,
                          std::initializer_list<GLenum> skipped = {}) const {
    std::string changes = errorPending ? "GL error pending when recorded; " : "";
    for (const client::GLStatePiece& piece : client::GLStatePieces()) {
      if (!Recorded(piece) ||
          std::find(skipped.begin(), skipped.end(), piece.query) != skipped.end()) {
        continue;
      }
      const std::string was = before.Value(piece.query), now = Value(piece.query);
      if (was != now)
        changes += std::string(piece.name) + " changed from " + was + " to " + now + "; ";
    }
    return changes;
  }

  // The value as GLStatePieces writes it ("0,0 64x48"), "" when not recorded.
  std::string Value(GLenum query) const {
    for (const client::GLStatePiece& piece : client::GLStatePieces()) {
      if (piece.query != query || !Recorded(piece)) continue;
      for (const auto& value : values) {
        if (value.first == piece.name) return value.second;
      }
    }
    return "";
  }

 private:
  static bool Recorded(const client::GLStatePiece& piece) {
    using Role = client::GLStateRole;
    return !piece.perTextureUnit &&
           (piece.role == Role::kHandedOver || piece.role == Role::kHandedOverLoosely ||
            piece.role == Role::kSetting);
  }

  std::vector<std::pair<std::string, std::string>> values;
  bool errorPending = false;
};

// A host that keeps its own program, vertex array, active unit, unit-0 texture and framebuffer
// bound while it calls the module, and its own values of some settings GLSettingsRecord covers,
// none of which changes what a full-screen pass draws (capabilities stay off, the colour mask
// all on). A frame must leave the GL defaults of the bindings behind and the settings as found.
class TestHostState {
 public:
  TestHostState() {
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
  ~TestHostState() {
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
  TestHostState(const TestHostState&) = delete;
  TestHostState& operator=(const TestHostState&) = delete;

  // Puts the host's bindings and settings in place and answers the state as the module finds it.
  GLSettingsRecord Apply() const {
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
    return GLSettingsRecord::Capture();
  }

 private:
  GLuint program = 0;
  GLuint vertexArray = 0;
  GLuint texture = 0;
};

// What a host checks after a frame drawn into `framebuffer` from an input texture of
// hardwareWidth x hardwareHeight, given the settings recorded just before: GLStateProblems(),
// the host's framebuffer bound for drawing and reading, the viewport (0, 0, hardwareWidth,
// hardwareHeight), and every other setting GLSettingsRecord covers as it was.
inline std::string FrameStateProblems(const GLSettingsRecord& before, GLuint framebuffer,
                                      std::uint32_t hardwareWidth, std::uint32_t hardwareHeight) {
  std::string problems = GLStateProblems();
  const GLSettingsRecord after = GLSettingsRecord::Capture();
  problems += after.ChangesFrom(
      before, {GL_VIEWPORT, GL_DRAW_FRAMEBUFFER_BINDING, GL_READ_FRAMEBUFFER_BINDING});
  const std::string viewport =
      "0,0 " + std::to_string(hardwareWidth) + "x" + std::to_string(hardwareHeight);
  if (after.Value(GL_VIEWPORT) != viewport) problems += "viewport not the texture's size; ";
  const std::string bound = std::to_string(framebuffer);
  if (after.Value(GL_DRAW_FRAMEBUFFER_BINDING) != bound) {
    problems += "host framebuffer not bound for drawing; ";
  }
  if (after.Value(GL_READ_FRAMEBUFFER_BINDING) != bound) {
    problems += "host framebuffer not bound for reading; ";
  }
  return problems;
}

}  // namespace testsupport
