// An instance deletes every GL object it made: after CreateInstance, a few frames and
// DestroyInstance no texture, buffer, program, shader, vertex array, framebuffer, renderbuffer,
// sampler or query the instance made is alive. GL names are small integers, so the names alive
// of each kind are listed (glIsTexture and the like) before the first instance and again after
// the instances are gone; a name alive after that was not before is the instance's. (glIs*
// answers true for most kinds only once the name was bound; an object never bound is neither
// seen nor of much weight.) A shader flagged for deletion lives on only while attached to a
// program and goes with it: it is not counted. At least two cycles: the names are listed after
// the first cycle and after the last, so that objects made once and shared by the module's
// instances (the same names after every cycle) are told from objects each instance leaves (more
// after every cycle). 2 cycles at level 3, 10 at level 5 up to 100 at level 10.
#include <GL/glew.h>

#include <algorithm>
#include <functional>

#include "client/HostGLState.h"
#include "tools/plughost/check/rig/DrawingRig.h"
#include "tools/plughost/check/rig/Registry.h"

namespace plughost::check {
namespace {

constexpr int kCycles[] = {0, 0, 0, 2, 2, 10, 20, 40, 60, 80, 100};
constexpr int kFramesPerCycle = 3;
// Names are looked for from 1 to this at least, and past the next name the context would give,
// for drivers that hand out ever higher names.
constexpr GLuint kLowestRange = 4096;
constexpr GLuint kHighestRange = 1u << 20;
// More leaked names of a kind than this are counted, not named.
constexpr std::size_t kMostNamed = 8;

struct ObjectKind {
  const char* singular;
  const char* plural;
  std::function<GLboolean(GLuint)> alive;
  // Makes an object of the kind and deletes it again, answering the name it had.
  std::function<GLuint()> nextName;
};

// Makes one object with a glGen*/glDelete* pair and deletes it again, answering its name.
GLuint GeneratedName(void(GLAPIENTRY* generate)(GLsizei, GLuint*),
                     void(GLAPIENTRY* remove)(GLsizei, const GLuint*)) {
  GLuint name = 0;
  generate(1, &name);
  remove(1, &name);
  return name;
}

const std::vector<ObjectKind>& Kinds() {
  static const std::vector<ObjectKind> kinds = {
      {"texture", "textures", [](GLuint name) { return glIsTexture(name); },
       [] { return GeneratedName(glGenTextures, glDeleteTextures); }},
      {"buffer", "buffers", [](GLuint name) { return glIsBuffer(name); },
       [] { return GeneratedName(glGenBuffers, glDeleteBuffers); }},
      {"program", "programs", [](GLuint name) { return glIsProgram(name); },
       [] {
         const GLuint name = glCreateProgram();
         glDeleteProgram(name);
         return name;
       }},
      {"shader", "shaders",
       [](GLuint name) {
         if (!glIsShader(name)) return GLboolean(GL_FALSE);
         GLint flagged = GL_FALSE;
         glGetShaderiv(name, GL_DELETE_STATUS, &flagged);
         return GLboolean(flagged == GL_TRUE ? GL_FALSE : GL_TRUE);
       },
       [] {
         const GLuint name = glCreateShader(GL_VERTEX_SHADER);
         glDeleteShader(name);
         return name;
       }},
      {"vertex array", "vertex arrays", [](GLuint name) { return glIsVertexArray(name); },
       [] { return GeneratedName(glGenVertexArrays, glDeleteVertexArrays); }},
      {"framebuffer", "framebuffers", [](GLuint name) { return glIsFramebuffer(name); },
       [] { return GeneratedName(glGenFramebuffers, glDeleteFramebuffers); }},
      {"renderbuffer", "renderbuffers", [](GLuint name) { return glIsRenderbuffer(name); },
       [] { return GeneratedName(glGenRenderbuffers, glDeleteRenderbuffers); }},
      {"sampler", "samplers", [](GLuint name) { return glIsSampler(name); },
       [] { return GeneratedName(glGenSamplers, glDeleteSamplers); }},
      {"query", "queries", [](GLuint name) { return glIsQuery(name); },
       [] { return GeneratedName(glGenQueries, glDeleteQueries); }},
  };
  return kinds;
}

// The names alive of each kind, in Kinds()'s order, each list ascending.
using Census = std::vector<std::vector<GLuint>>;

Census TakeCensus() {
  Census census;
  for (const ObjectKind& kind : Kinds()) {
    const GLuint range = std::min(std::max(kLowestRange, kind.nextName() + 64), kHighestRange);
    std::vector<GLuint> alive;
    for (GLuint name = 1; name <= range; ++name) {
      if (kind.alive(name)) alive.push_back(name);
    }
    census.push_back(std::move(alive));
  }
  client::TakeGLErrors();
  return census;
}

// "2 textures (names 5, 6) and 1 program (name 3)"; "" when `after` holds no name `before`
// does not. `count` is set to the number of such names.
std::string NewNames(const Census& before, const Census& after, std::size_t* count) {
  *count = 0;
  std::vector<std::string> parts;
  for (std::size_t kind = 0; kind < after.size(); ++kind) {
    std::vector<GLuint> added;
    std::set_difference(after[kind].begin(), after[kind].end(), before[kind].begin(),
                        before[kind].end(), std::back_inserter(added));
    if (added.empty()) continue;
    *count += added.size();
    const ObjectKind& named = Kinds()[kind];
    std::string part = std::to_string(added.size()) + " " +
                       (added.size() == 1 ? named.singular : named.plural) +
                       (added.size() == 1 ? " (name " : " (names ");
    for (std::size_t i = 0; i < added.size() && i < kMostNamed; ++i) {
      part += (i ? ", " : "") + std::to_string(added[i]);
    }
    if (added.size() > kMostNamed) part += ", ...";
    parts.push_back(part + ")");
  }
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  }
  return text;
}

// The failure for names alive after every instance is gone. `firstLeft` are those new after the
// first cycle, `lastLeft` after the last; more after the last means each instance leaves some.
void FailLeft(CheckContext& context, int cycles, const std::string& firstLeft,
              std::size_t firstCount, const std::string& lastLeft, std::size_t lastCount) {
  const std::string expected = "no GL object made by an instance alive after its DestroyInstance";
  if (lastCount > firstCount) {
    return context.Fail(expected,
                        lastLeft + " made by " + std::to_string(cycles) +
                            " instances, one after another, " + (lastCount == 1 ? "is" : "are") +
                            " alive after DestroyInstance (" + std::to_string(firstCount) +
                            " after the first): each instance leaves its own, they outlive the "
                            "instance; delete what an instance makes in its ShutdownGL");
  }
  context.Fail(expected,
               firstLeft + (firstCount == 1 ? " is" : " are") + " alive after every instance is " +
                   "gone, the same after 1 instance and after " + std::to_string(cycles) +
                   ": made once and shared by the module's instances, they outlive the module's "
                   "use of GL; delete them when the last instance goes (in its ShutdownGL, "
                   "counting the instances), or in the module's deinit while a context is current");
}

class GLObjects final : public Check {
 public:
  CheckInfo Info() const override {
    return {"gl-objects", "gl", 3, "a destroyed instance leaves no GL object alive", true};
  }
  std::string Intensity(int level) const override {
    return std::to_string(kCycles[level]) + (kCycles[level] == 1 ? " cycle" : " cycles");
  }
  void Run(CheckContext& context) const override {
    const int cycles = kCycles[context.Level()];
    DrawingRig bench;
    if (!MakeRig(context, 64, 48, &bench)) return;
    const Census before = TakeCensus();
    std::string firstLeft;
    std::size_t firstCount = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
      context.Begin();
      client::InstanceSession session;
      if (!StartSession(context, &session, 64, 48)) return;
      for (int frame = 0; frame < kFramesPerCycle; ++frame) {
        if (!Draw(context, session, bench, 0.04 * frame)) return;
      }
      context.Call("DestroyInstance");
      session.End();
      if (cycle != 0 && cycle + 1 != cycles) continue;
      // What a module left bound and deleted is gone once the host binds its own state.
      client::ResetGLState(bench.Frame().hostFramebuffer, {0, 0, 64, 48});
      if (cycle == 0) {
        firstLeft = NewNames(before, TakeCensus(), &firstCount);
        continue;
      }
      std::size_t lastCount = 0;
      const std::string lastLeft = NewNames(before, TakeCensus(), &lastCount);
      if (lastCount > 0) FailLeft(context, cycles, firstLeft, firstCount, lastLeft, lastCount);
    }
  }
};

CHECK_REGISTER(GLObjects);

}  // namespace
}  // namespace plughost::check
