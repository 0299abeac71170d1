// @NAME@: a source module. It takes no input and draws bands that drift with the host's time, in
// the colour Tint picks, Amount setting their width. Each parameter is declared once, bound to
// the field that holds it.
#include <GL/glew.h>

#include <cmath>
#include <cstdint>
#include <new>

#include "framework/CFFGLPlugin.h"
#include "gltoolkit/ScopedBindings.h"
#include "gltoolkit/ScreenQuad.h"
#include "gltoolkit/ShaderProgram.h"
#include "host/HostLog.h"
#include "host/PluginInfo.h"

namespace {

const char* const kVertexShader = R"glsl(#version 410 core
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
out vec2 uv;
void main() {
  gl_Position = vPosition;
  uv = vUV;
}
)glsl";

// uv runs 0..1 over the viewport; Phase (0..1) moves the bands.
const char* const kFragmentShader = R"glsl(#version 410 core
in vec2 uv;
uniform float Amount;
uniform float Phase;
uniform vec3 TintColor;
out vec4 fragColor;
void main() {
  float bands = mix(16.0, 2.0, clamp(Amount, 0.0, 1.0));
  float wave = 0.5 + 0.5 * sin(6.2831853 * (uv.x * bands + uv.y + Phase));
  fragColor = vec4(TintColor * wave, 1.0);
}
)glsl";

enum ParameterId : std::uint32_t { kAmount = 0, kTint = 1 };

// Tint's elements, and the colour each stands for.
const char* const kTints[] = {"Warm", "Cool", "Green"};
const float kTintColors[][3] = {{1.0f, 0.6f, 0.3f}, {0.3f, 0.6f, 1.0f}, {0.3f, 1.0f, 0.4f}};

class Effect : public CFFGLPlugin {
 public:
  Effect() : CFFGLPlugin(false) {
    BindParameter(kAmount, "Amount", ParamTypeUnitFloat, 0.5f, &amount);
    BindOptionParameter(kTint, "Tint", kTints, 3, 0.0f, &tint);
    SetMinimumInputs(0);
    SetMaximumInputs(0);
  }

  // GL objects are made here and deleted in ShutdownGL, never in a constructor or destructor.
  std::uint32_t InitGL(const ViewportRect* viewport) override {
    if (!shader.Build(kVertexShader, kFragmentShader)) {
      WriteHostLog("@NAME@: shader build failed");
      return kFailure;
    }
    if (!quad.Create(false)) {
      WriteHostLog("@NAME@: quad creation failed");
      return kFailure;
    }
    return CFFGLPlugin::InitGL(viewport);
  }

  std::uint32_t ShutdownGL() override {
    shader.Release();
    quad.Release();
    return kSuccess;
  }

  std::uint32_t RenderFrame(const FrameInput* frame) override {
    glBindFramebuffer(GL_FRAMEBUFFER, frame->hostFramebuffer);

    // The guard puts the program back when the frame ends: a host expects its GL state as it
    // handed it over.
    ffglex::ScopedProgramUse programUse(shader.ProgramHandle());
    shader.SetUniformFloat("Amount", amount);
    shader.SetUniformFloat("Phase", Phase());
    const float* color = kTintColors[TintIndex()];
    shader.SetUniformFloat3("TintColor", color[0], color[1], color[2]);
    quad.Draw();
    return kSuccess;
  }

 private:
  // One cycle every four seconds of the host's time. A host may send any time (negative, huge,
  // not a number): each frame takes its phase from that frame's time alone, so one odd time
  // never spoils the frames after it.
  float Phase() const {
    if (!std::isfinite(hostTime)) return 0.0f;
    const double cycle = std::fmod(hostTime / 4.0, 1.0);
    return static_cast<float>(cycle < 0.0 ? cycle + 1.0 : cycle);
  }

  // The host may write any value: the nearest element, within the list.
  std::uint32_t TintIndex() const {
    if (!(tint > 0.5f)) return 0;
    return tint >= 1.5f ? 2 : 1;
  }

  ffglex::ShaderProgram shader;
  ffglex::ScreenQuad quad;
  float amount = 0.0f;
  float tint = 0.0f;
};

std::uint32_t Create(CFFGLPlugin** instance) {
  *instance = new (std::nothrow) Effect;
  return *instance ? kSuccess : kFailure;
}

PluginRegistration Registration() {
  PluginRegistration fields;
  fields.factory = Create;
  fields.identifier = "@ID@";  // four characters, unique among the modules a host loads
  fields.name = "@NAME@";      // at most 16 characters
  fields.interfaceMajor = 2;
  fields.interfaceMinor = 1;
  fields.pluginMajor = 1;
  fields.pluginMinor = 0;
  fields.pluginType = kPluginTypeSource;
  fields.description = "Drifting bands of colour";
  fields.about = "@NAME@'s author";
  return fields;
}
const PluginInfo registration(Registration());

}  // namespace
