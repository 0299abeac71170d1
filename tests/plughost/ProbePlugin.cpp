// A small plugin module of plughost's tests, unlike the effect in every declared detail, so the
// tests show that plughost takes everything from the module's answers. It draws no picture of
// its input but what the host sent: red is the fraction of the host time in seconds, green the
// Level parameter, blue the Mode parameter; all black when Enabled is off. The lowest quarter of
// the input picture's rows (GL window coordinates) is white, to show which way up the host reads
// the picture back. Its first frame writes a log line naming the framebuffer's channels, so the
// tests can see which framebuffer the host drew into; every tempo the host sends is logged with
// the bar phase and the host time it was sent last (ProbeTempo.h), so the tests can see what
// each frame was told of the host's clock. Built again with one refusal each, which
// writes a log line and answers failure: PROBE_REFUSE_INIT (InitGL), PROBE_REFUSE_RESIZE
// (ApplyViewport), PROBE_REFUSE_DRAW (RenderFrame) and PROBE_REFUSE_WRITE (every parameter
// write after creation). Every frame it logs the GL state it was handed when that differs from
// the last frame's ("ProbePlugin: handed viewport 0,0 64x48, scissor off, blend off"); built with
// PROBE_LEAVE_STATE it leaves that state changed after each frame, as a careless module may.
// Built again with one fault each, for plughost check to catch: PROBE_ABORT_DRAW (DrawFrame
// aborts the process), PROBE_HANG_DRAW (DrawFrame never returns), PROBE_GL_ERROR (DrawFrame
// leaves GL_INVALID_ENUM), PROBE_NOISY (every frame differs from the last), PROBE_BAD_DEFAULT
// (Mode's default 1.5 is beyond its range), PROBE_LOSE_WRITE (writes to Level after creation
// are answered success and dropped), PROBE_LEAK_TEXTURE (InitGL makes a texture that is never
// deleted) and PROBE_OLD_INTERFACE (it reports interface version 1.5). For the checks of
// instances, records and threads: PROBE_SHARE_VALUES (every instance keeps its values in one
// module-wide array), PROBE_INIT_ONCE (the registration's init hook refuses when run a second
// time), PROBE_NULL_ENTRY (DrawFrame reads through a null input texture entry),
// PROBE_LEAK_THREAD (InitGL starts a thread that never ends), PROBE_FOREIGN_LOG (InitGL writes
// a log line from a second thread, which it joins), PROBE_SHADER_FAIL (InitGL logs two lines
// ending in line breaks, as a failed shader compile does, and refuses), PROBE_ANY_ID (writes to ids
// no parameter has are answered success) and PROBE_CONTROL_TEXT (the description holds a line
// break). For the frame checks: PROBE_ODD_WIDTH (DrawFrame refuses a viewport of odd width),
// PROBE_NAN_OUTPUT (red is NaN and alpha 2), PROBE_OWN_FRAMEBUFFER (draws into a framebuffer of
// its own, not the host's), PROBE_REFUSE_TIME (DrawFrame refuses after a negative host time or
// one of 1e9 seconds and more), PROBE_TRUST_RANGE (DrawFrame refuses while Level is outside 0 to
// 1, a value the host was let write) and PROBE_SLOW_DRAW (DrawFrame first makes kSlowCopies
// copies of a picture of the viewport's size, each reading the one before, so that it costs that
// many of a host's pass-through copies on any renderer and however busy the machine is; then it
// sleeps 30 ms), PROBE_ACCUMULATE_TIME (red is the fraction of the sum of the steps between
// frames' host times, which one NaN time spoils for good), PROBE_LAG_TIME (red is the fraction
// of the mean of the last two host times: a NaN time spoils one frame more) and
// PROBE_WHOLE_TEXTURE (draws its input
// over the viewport with coordinates 0 to 1, the whole allocated texture, not the picture's part).
// For the memory check: PROBE_LEAK_FRAME (every frame allocates 256 KB and never
// frees them) and PROBE_LEAK_INSTANCE (every instance allocates 64 KB in InitGL and never frees
// them). For the fuzzer: PROBE_CRASH_AFTER_ORDER (aborts on the second frame after a resize to
// an odd width followed by a write of Level at 0.9 or above, an order no check takes).
#include <GL/glew.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "framework/CFFGLPlugin.h"
#include "gltoolkit/ScreenQuad.h"
#include "gltoolkit/ShaderProgram.h"
#include "host/HostLog.h"
#include "host/PluginInfo.h"
#include "tests/plughost/ProbeTempo.h"

namespace {

enum ProbeParameter : std::uint32_t { kLevel = 0, kMode = 1, kEnabled = 2, kCaption = 3 };

// PROBE_SLOW_DRAW: how many copies a frame makes; far above the ten copies plughost check's
// timing warns at, so that its warning does not hang on how busy the machine is.
[[maybe_unused]] constexpr int kSlowCopies = 100;
[[maybe_unused]] constexpr int kSlowSleepMilliseconds = 30;

// PROBE_LEAK_FRAME and PROBE_LEAK_INSTANCE: how much each leaks, written to so that it is
// memory the process really holds. The blocks are never freed but stay chained to a global
// (each holds the one before), and these two builds are never unloaded: the heap grows as a
// leak's does, while a leak checker at exit (the sanitizer builds) finds them reachable and
// lets the check's child end as it would in a host.
[[maybe_unused]] constexpr std::size_t kFrameLeakBytes = 256 * 1024;
[[maybe_unused]] constexpr std::size_t kInstanceLeakBytes = 64 * 1024;
[[maybe_unused]] void* volatile lastLeaked = nullptr;

[[maybe_unused]] void Leak(std::size_t bytes) {
  void* block = std::malloc(bytes);
  if (!block) return;
  std::memset(block, 0x5A, bytes);
  void* before = lastLeaked;
  std::memcpy(block, &before, sizeof before);
  lastLeaked = block;
}

[[maybe_unused]] const char* const kCopyVertexSource = R"(#version 410 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texCoord;
out vec2 uv;
void main() {
  uv = texCoord;
  gl_Position = vec4(position, 1.0);
}
)";

[[maybe_unused]] const char* const kCopyFragmentSource = R"(#version 410 core
in vec2 uv;
out vec4 color;
uniform sampler2D Picture;
void main() { color = texture(Picture, uv); }
)";

class ProbePlugin : public CFFGLPlugin {
 public:
  ProbePlugin() : CFFGLPlugin(false) {
    DeclareParameter(kLevel, "Level", ParamTypeUnitFloat, 0.25f);
#ifdef PROBE_BAD_DEFAULT
    DeclareOptionParameter(kMode, "Mode", 3, 1.5f);
#else
    DeclareOptionParameter(kMode, "Mode", 3, 0.5f);
#endif
    DeclareOptionElement(kMode, 0, "Low", 0.0f);
    DeclareOptionElement(kMode, 1, "Mid", 0.5f);
    DeclareOptionElement(kMode, 2, "High", 1.0f);
    DeclareParameter(kEnabled, "Enabled", ParamTypeBoolean, 1.0f);
    DeclareParameter(kCaption, "Caption", ParamTypeText, 0.0f);
    SetMinimumInputs(0);
    SetMaximumInputs(1);
  }

  std::uint32_t InitGL(const ViewportRect* viewport) override {
#ifdef PROBE_REFUSE_INIT
    (void)viewport;
    WriteHostLog("ProbePlugin: InitGL refused on purpose");
    return kFailure;
#endif
#ifdef PROBE_SHADER_FAIL
    (void)viewport;
    WriteHostLog("ProbePlugin: shader compile failed:\n");
    WriteHostLog("0:3(1): error: syntax error\r\n");
    return kFailure;
#endif
    created = true;
#ifdef PROBE_SEED_PER_INSTANCE
    seed = ++instancesSeeded;
#endif
    MisbehaveWithThreads();
#ifdef PROBE_LEAK_INSTANCE
    Leak(kInstanceLeakBytes);
#endif
#ifdef PROBE_SHARE_PROGRAM
    if (sharedProgram == 0) sharedProgram = LinkWithDeletedShaders();
#endif
#ifdef PROBE_LEAK_TEXTURE
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindTexture(GL_TEXTURE_2D, 0);
#endif
#ifdef PROBE_CRASH_AFTER_ORDER
    const std::uint32_t status = CFFGLPlugin::InitGL(viewport);
    initialised = true;
    return status;
#else
    return CFFGLPlugin::InitGL(viewport);
#endif
  }

  std::uint32_t ShutdownGL() override {
    if (ownFramebuffer) glDeleteFramebuffers(1, &ownFramebuffer);
    if (ownTexture) glDeleteTextures(1, &ownTexture);
    ownFramebuffer = ownTexture = 0;
    glDeleteFramebuffers(1, &copyFramebuffer);
    glDeleteTextures(2, copyTextures);
    copyFramebuffer = copyTextures[0] = copyTextures[1] = 0;
    copyProgram.Release();
    copyQuad.Release();
    return CFFGLPlugin::ShutdownGL();
  }

  std::uint32_t ApplyViewport(const ViewportRect* viewport) override {
#ifdef PROBE_REFUSE_RESIZE
    (void)viewport;
    WriteHostLog("ProbePlugin: resize refused on purpose");
    return kFailure;
#else
#ifdef PROBE_CRASH_AFTER_ORDER
    resizedOdd = initialised && viewport->width % 2 == 1;
    framesArmed = -1;
#endif
    return CFFGLPlugin::ApplyViewport(viewport);
#endif
  }

  std::uint32_t ApplyFloatParameter(std::uint32_t id, float value) override {
    if (RefuseWrite()) return kFailure;
#ifdef PROBE_ANY_ID
    if (id > kEnabled) return kSuccess;
#else
    if (id > kEnabled) return kFailure;
#endif
#ifdef PROBE_LOSE_WRITE
    if (created && id == kLevel) return kSuccess;
#endif
#ifdef PROBE_CRASH_AFTER_ORDER
    if (id == kLevel && resizedOdd && std::isfinite(value) && value >= 0.9f) framesArmed = 0;
#endif
    values[id] = value;
    return kSuccess;
  }
  float ReadFloatParameter(std::uint32_t id) override {
    return id <= kEnabled ? values[id] : 0;
  }
  std::uint32_t ApplyTextParameter(std::uint32_t id, const char* text) override {
    if (RefuseWrite()) return kFailure;
    if (id != kCaption || !text) return kFailure;
    caption = text;
    return kSuccess;
  }
  HostWord ReadTextParameter(std::uint32_t id) override {
    return id == kCaption ? reinterpret_cast<HostWord>(caption.c_str()) : kFailureWord;
  }

  void UpdateTempo(float beatsPerMinute, float phase) override {
    CFFGLPlugin::UpdateTempo(beatsPerMinute, phase);
    char line[160];
    std::snprintf(line, sizeof line, probetempo::kLineFormat, static_cast<double>(beatsPerMinute),
                  static_cast<double>(phase), hostTime);
    WriteHostLog(line);
  }

  std::uint32_t RenderFrame(const FrameInput* frame) override {
#ifdef PROBE_REFUSE_DRAW
    (void)frame;
    WriteHostLog("ProbePlugin: DrawFrame refused on purpose");
    return kFailure;
#endif
    Misbehave();
#ifdef PROBE_CRASH_AFTER_ORDER
    if (framesArmed >= 0 && ++framesArmed == 2) std::abort();
#endif
#ifdef PROBE_LEAK_FRAME
    Leak(kFrameLeakBytes);
#endif
#ifdef PROBE_SLOW_DRAW
    CopyManyTimes(frame->hostFramebuffer);
    // And at least this long, so that a run of a few dozen frames outlasts the seconds after
    // which plughost shows progress, however small the viewport.
    std::this_thread::sleep_for(std::chrono::milliseconds(kSlowSleepMilliseconds));
#endif
    if (RefusesFrame()) return kFailure;
    LogHandedState();
    glBindFramebuffer(GL_FRAMEBUFFER, DrawTarget(frame));
    if (!framebufferLogged) {
      framebufferLogged = true;
      LogFramebuffer();
    }
    const bool enabled = values[kEnabled] > 0.5f;
    float red = enabled ? TimeFraction() : 0.0f, alpha = 1.0f;
#ifdef PROBE_NAN_OUTPUT
    red = std::nanf("");
    alpha = 2.0f;
#endif
    glClearColor(red, enabled ? values[kLevel] : 0.0f, enabled ? values[kMode] : 0.0f, alpha);
    glClear(GL_COLOR_BUFFER_BIT);
    DrawMarks(frame);
    glBindFramebuffer(GL_FRAMEBUFFER, frame->hostFramebuffer);
#ifdef PROBE_LEAVE_STATE
    glViewport(1, 1, 2, 2);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
#endif
    return kSuccess;
  }

 private:
  // The frame's red: the fraction of the host time (0 for one not finite), or what the fault
  // builds make of the time.
  float TimeFraction() {
    float timeFraction = static_cast<float>(hostTime - std::floor(hostTime));
    // A time that is not finite has no fraction.
    if (!std::isfinite(timeFraction)) timeFraction = 0.0f;
#ifdef PROBE_ACCUMULATE_TIME
    timeFraction = AccumulatedFraction();
#endif
#ifdef PROBE_LAG_TIME
    timeFraction = LaggingFraction();
#endif
#ifdef PROBE_NOISY
    timeFraction = static_cast<float>(++framesDrawn % 8) / 8.0f;
#endif
    return timeFraction;
  }

  // Over the cleared frame: a white band along the bottom quarter of the input picture's size
  // (and, built so, the input drawn from its whole texture), and a seeded square.
  void DrawMarks(const FrameInput* frame) {
    if (const TextureInfo* input = FirstInput(frame)) {
      glEnable(GL_SCISSOR_TEST);
      glScissor(0, 0, static_cast<GLsizei>(input->width), static_cast<GLsizei>(input->height / 4));
      glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      glDisable(GL_SCISSOR_TEST);
#ifdef PROBE_WHOLE_TEXTURE
      DrawWholeTexture(*input);
#endif
    }
#ifdef PROBE_SEED_PER_INSTANCE
    glEnable(GL_SCISSOR_TEST);
    glScissor(8, 8, 8, 8);
    glClearColor(static_cast<float>(seed * 37 % 256) / 255.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
#endif
  }

  // PROBE_SHARE_PROGRAM's program: its two shaders are deleted at once and live on attached.
  [[maybe_unused]] static GLuint LinkWithDeletedShaders() {
    const char* vertex = "#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    const char* fragment =
        "#version 410 core\nout vec4 color;\nvoid main() { color = vec4(1.0); }\n";
    const GLuint program = glCreateProgram();
    for (const auto& [kind, source] :
         {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
      const GLuint shader = glCreateShader(kind);
      glShaderSource(shader, 1, &source, nullptr);
      glCompileShader(shader);
      glAttachShader(program, shader);
      glDeleteShader(shader);
    }
    glLinkProgram(program);
    return program;
  }

  // The faults of the builds for plughost check, at the start of a frame.
  static void Misbehave() {
#ifdef PROBE_ABORT_DRAW
    std::abort();
#endif
#ifdef PROBE_HANG_DRAW
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
#endif
#ifdef PROBE_GL_ERROR
    glEnable(GL_TEXTURE_2D);  // no such capability in a core profile: GL_INVALID_ENUM
#endif
  }

  // PROBE_SLOW_DRAW's work: kSlowCopies copies between two textures of the viewport's size, in a
  // framebuffer of the probe's own; the host's framebuffer and viewport are bound again after.
  void CopyManyTimes(std::uint32_t hostFramebuffer) {
    const GLsizei width = static_cast<GLsizei>(viewport.width);
    const GLsizei height = static_cast<GLsizei>(viewport.height);
    if (!copyFramebuffer) {
      copyProgram.Build(kCopyVertexSource, kCopyFragmentSource);
      copyQuad.Create(false);
      glGenTextures(2, copyTextures);
      glGenFramebuffers(1, &copyFramebuffer);
    }
    if (width != copyWidth || height != copyHeight) {
      for (const GLuint texture : copyTextures) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      }
      copyWidth = width;
      copyHeight = height;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, copyFramebuffer);
    glViewport(0, 0, width, height);
    glUseProgram(copyProgram.ProgramHandle());
    glActiveTexture(GL_TEXTURE0);
    for (int copy = 0; copy < kSlowCopies; ++copy) {
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                             copyTextures[(copy + 1) % 2], 0);
      glBindTexture(GL_TEXTURE_2D, copyTextures[copy % 2]);
      copyQuad.Draw();
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, hostFramebuffer);
    glViewport(static_cast<GLint>(viewport.x), static_cast<GLint>(viewport.y), width, height);
  }

  // PROBE_ACCUMULATE_TIME: the fraction of the sum of the steps between the host times of
  // frames, as a module that advances an animation by each step; one step that is not finite
  // spoils the sum for good.
  [[maybe_unused]] float AccumulatedFraction() {
    if (timed) accumulated += hostTime - lastTime;
    timed = true;
    lastTime = hostTime;
    return static_cast<float>(accumulated - std::floor(accumulated));
  }

  // PROBE_LAG_TIME: the fraction of the mean of this frame's host time and the last's, as a
  // module that smooths its clock over two frames; a NaN time spoils the frame after it too.
  [[maybe_unused]] float LaggingFraction() {
    const double mean = timed ? 0.5 * (lastTime + hostTime) : hostTime;
    timed = true;
    lastTime = hostTime;
    return static_cast<float>(mean - std::floor(mean));
  }

  // PROBE_WHOLE_TEXTURE: the input drawn over the viewport with texture coordinates 0 to 1, the
  // whole allocated texture, as if the picture filled it.
  [[maybe_unused]] void DrawWholeTexture(const TextureInfo& input) {
    if (!copyProgram.ProgramHandle()) {
      copyProgram.Build(kCopyVertexSource, kCopyFragmentSource);
      copyQuad.Create(false);
    }
    glUseProgram(copyProgram.ProgramHandle());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, input.handle);
    copyQuad.Draw();
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
  }

  // The frame faults' refusals: a viewport of odd width, a host time negative or huge, a Level
  // outside its range.
  bool RefusesFrame() const {
#ifdef PROBE_ODD_WIDTH
    if (viewport.width % 2 == 1) return true;
#endif
#ifdef PROBE_REFUSE_TIME
    if (hostTime < 0.0 || hostTime >= 1e9) return true;
#endif
#ifdef PROBE_TRUST_RANGE
    if (!(values[kLevel] >= 0.0f && values[kLevel] <= 1.0f)) return true;
#endif
    return false;
  }

  // The host's framebuffer, or in PROBE_OWN_FRAMEBUFFER one made on the first frame (deleted in
  // ShutdownGL).
  std::uint32_t DrawTarget(const FrameInput* frame) {
#ifdef PROBE_OWN_FRAMEBUFFER
    if (!ownFramebuffer) {
      glGenTextures(1, &ownTexture);
      glBindTexture(GL_TEXTURE_2D, ownTexture);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      glBindTexture(GL_TEXTURE_2D, 0);
      glGenFramebuffers(1, &ownFramebuffer);
      glBindFramebuffer(GL_FRAMEBUFFER, ownFramebuffer);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, ownTexture, 0);
    }
    (void)frame;
    return ownFramebuffer;
#else
    return frame->hostFramebuffer;
#endif
  }

  // The threads of the builds for plughost check, when an instance is made.
  static void MisbehaveWithThreads() {
#ifdef PROBE_LEAK_THREAD
    // Its build stays mapped after unload (tests/plughost/CMakeLists.txt): the thread runs its
    // code.
    std::thread([] {
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }).detach();
#endif
#ifdef PROBE_FOREIGN_LOG
    std::thread([] { WriteHostLog("ProbePlugin: a line from a thread of its own"); }).join();
#endif
  }

  // The first input's record; null when the host handed none (no count, no array, a null entry).
  static const TextureInfo* FirstInput(const FrameInput* frame) {
    if (frame->inputTextureCount == 0 || !frame->inputTextures) return nullptr;
#ifdef PROBE_NULL_ENTRY
    const volatile std::uint32_t width = frame->inputTextures[0]->width;  // null or not
    (void)width;
#endif
    return frame->inputTextures[0];
  }

  // True (with a log line) for a write the host makes after creation, in the refusing build.
  bool RefuseWrite() const {
#ifdef PROBE_REFUSE_WRITE
    if (created) {
      WriteHostLog("ProbePlugin: parameter write refused on purpose");
      return true;
    }
#endif
    return false;
  }

  // "ProbePlugin: framebuffer of 8-bit normalized channels" or "16-bit float channels".
  static void LogFramebuffer() {
    GLint bits = 0, type = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, &bits);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, &type);
    char line[96];
    std::snprintf(line, sizeof line, "ProbePlugin: framebuffer of %d-bit %s channels", bits,
                  type == GL_FLOAT                 ? "float"
                  : type == GL_UNSIGNED_NORMALIZED ? "normalized"
                                                   : "other");
    WriteHostLog(line);
  }

  void LogHandedState() {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    char line[128];
    std::snprintf(
        line, sizeof line, "ProbePlugin: handed viewport %d,%d %dx%d, scissor %s, blend %s",
        viewport[0], viewport[1], viewport[2], viewport[3],
        glIsEnabled(GL_SCISSOR_TEST) ? "on" : "off", glIsEnabled(GL_BLEND) ? "on" : "off");
    if (handedState == line) return;
    handedState = line;
    WriteHostLog(line);
  }

  std::string handedState;  // the last state logged
  bool created = false;
  bool framebufferLogged = false;
  [[maybe_unused]] unsigned framesDrawn = 0;  // PROBE_NOISY
  [[maybe_unused]] unsigned seed = 0;         // PROBE_SEED_PER_INSTANCE
  // PROBE_ACCUMULATE_TIME and PROBE_LAG_TIME
  [[maybe_unused]] bool timed = false;
  [[maybe_unused]] double accumulated = 0.0, lastTime = 0.0;
  // PROBE_CRASH_AFTER_ORDER: InitGL done; the last resize was to an odd width; frames since
  // Level was written 0.9 or above after it (-1: not written).
  [[maybe_unused]] bool initialised = false, resizedOdd = false;
  [[maybe_unused]] int framesArmed = -1;
  [[maybe_unused]] static inline unsigned instancesSeeded = 0;
  [[maybe_unused]] static inline GLuint sharedProgram = 0;  // PROBE_SHARE_PROGRAM
  GLuint ownFramebuffer = 0, ownTexture = 0;                // PROBE_OWN_FRAMEBUFFER
  // PROBE_SLOW_DRAW
  ffglex::ShaderProgram copyProgram;
  ffglex::ScreenQuad copyQuad;
  GLuint copyFramebuffer = 0, copyTextures[2] = {0, 0};
  GLsizei copyWidth = 0, copyHeight = 0;
#ifdef PROBE_SHARE_VALUES
  static inline float values[3] = {0.25f, 0.5f, 1.0f};  // one array for every instance
#else
  float values[3] = {0.25f, 0.5f, 1.0f};
#endif
  std::string caption;
};

std::uint32_t MakeProbe(CFFGLPlugin** instance) {
  *instance = new ProbePlugin;
  return kSuccess;
}

#ifdef PROBE_CONTROL_TEXT
constexpr const char* kDescription = "Shows what\nthe host sent";
#else
constexpr const char* kDescription = "Shows what the host sent";
#endif

#ifdef PROBE_INIT_ONCE
// Succeeds the first time only, as a module that sets itself up once and forgets it did.
std::uint32_t InitOnce() {
  static int runs = 0;
  return ++runs == 1 ? kSuccess : kFailure;
}
constexpr ModuleInitHook kInitHook = InitOnce;
#else
constexpr ModuleInitHook kInitHook = nullptr;
#endif

#ifdef PROBE_OLD_INTERFACE
constexpr std::uint32_t kInterfaceMajor = 1, kInterfaceMinor = 5;
#else
constexpr std::uint32_t kInterfaceMajor = 2, kInterfaceMinor = 1;
#endif

const PluginInfo registration(MakeProbe, "PRB1", "Plughost Probe", kInterfaceMajor, kInterfaceMinor,
                              3, 7, 0, kDescription, "plughost tests", 0, nullptr, kInitHook,
                              nullptr);

}  // namespace
