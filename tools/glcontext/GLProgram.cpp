/*
 * Compiles a vertex and a fragment shader from source and links them into one program, using the
 * GL context current on the calling thread. BuildProgram calls CompileStage once per stage and
 * answers the program name, or 0 with `error` set from the driver's info log, naming the stage or
 * the link that failed. Nothing is left behind on failure: each shader and the program are deleted
 * on every path.
 */
#include <GL/glew.h>

#include <string>

#include "tools/glcontext/GLContext.h"

namespace glcontext {

namespace {

constexpr GLsizei kLogCapacity = 4096;

GLuint CompileStage(GLenum stage, const char* source, std::string* error) {
  const GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint status = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (status == GL_TRUE) return shader;
  char log[kLogCapacity] = {};
  // Zero-filled and read with one byte less than its size, so the text stays terminated even when
  // a log longer than 4095 characters is cut off.
  glGetShaderInfoLog(shader, kLogCapacity - 1, nullptr, log);
  *error = std::string(stage == GL_VERTEX_SHADER ? "vertex" : "fragment") +
           " shader does not compile: " + log;
  glDeleteShader(shader);
  return 0;
}

}  // namespace

std::uint32_t BuildProgram(const char* vertexSource, const char* fragmentSource,
                           std::string* error) {
  const GLuint vertex = CompileStage(GL_VERTEX_SHADER, vertexSource, error);
  if (!vertex) return 0;
  const GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, fragmentSource, error);
  if (!fragment) {
    glDeleteShader(vertex);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  // Deleting right after the link is allowed: attached shaders stay alive until the program goes,
  // so this frees them with it.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint status = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &status);
  if (status == GL_TRUE) return program;
  char log[kLogCapacity] = {};
  glGetProgramInfoLog(program, kLogCapacity - 1, nullptr, log);
  *error = std::string("program does not link: ") + log;
  glDeleteProgram(program);
  return 0;
}

}  // namespace glcontext
