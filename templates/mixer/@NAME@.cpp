// @NAME@: a mixer module. It draws its first input crossfaded into its second by Amount, tinted
// by the colour Tint picks where the two differ. Each parameter is declared once, bound to the
// field that holds it.
#include <GL/glew.h>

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

// uv runs 0..1 over the viewport. A host may hand each picture inside a larger texture, and the
// two at different sizes: each texture is read only over the part its picture covers.
const char* const kFragmentShader = R"glsl(#version 410 core
in vec2 uv;
uniform sampler2D First;
uniform sampler2D Second;
uniform vec2 FirstMaxUV;
uniform vec2 SecondMaxUV;
uniform float Amount;
uniform vec3 TintColor;
out vec4 fragColor;
void main() {
  vec4 first = texture(First, uv * FirstMaxUV);
  vec4 second = texture(Second, uv * SecondMaxUV);
  vec4 mixed = mix(first, second, clamp(Amount, 0.0, 1.0));
  float difference = clamp(length(first.rgb - second.rgb), 0.0, 1.0);
  fragColor = vec4(mix(mixed.rgb, TintColor * mixed.a, 0.5 * difference), mixed.a);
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
    SetMinimumInputs(2);
    SetMaximumInputs(2);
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
    if (frame->inputTextureCount < 2 || !frame->inputTextures || !Usable(frame->inputTextures[0]) ||
        !Usable(frame->inputTextures[1])) {
      return kFailure;
    }
    const TextureInfo& first = *frame->inputTextures[0];
    const TextureInfo& second = *frame->inputTextures[1];
    glBindFramebuffer(GL_FRAMEBUFFER, frame->hostFramebuffer);

    // The guards put back what they change when the frame ends: a host expects its GL state
    // as it handed it over. Declared in this order so that each binding ends while its own
    // unit is active.
    ffglex::ScopedProgramUse programUse(shader.ProgramHandle());
    ffglex::ScopedTextureUnit firstUnit(0);
    ffglex::Scoped2DTextureBinding firstBinding(first.handle);
    ffglex::ScopedTextureUnit secondUnit(1);
    ffglex::Scoped2DTextureBinding secondBinding(second.handle);
    shader.SetUniformInt("First", 0);
    shader.SetUniformInt("Second", 1);
    shader.SetUniformFloat2("FirstMaxUV", CoveredPart(first.width, first.hardwareWidth),
                            CoveredPart(first.height, first.hardwareHeight));
    shader.SetUniformFloat2("SecondMaxUV", CoveredPart(second.width, second.hardwareWidth),
                            CoveredPart(second.height, second.hardwareHeight));
    shader.SetUniformFloat("Amount", amount);
    const float* color = kTintColors[TintIndex()];
    shader.SetUniformFloat3("TintColor", color[0], color[1], color[2]);
    quad.Draw();
    return kSuccess;
  }

 private:
  static bool Usable(const TextureInfo* texture) {
    return texture && texture->hardwareWidth > 0 && texture->hardwareHeight > 0;
  }
  static float CoveredPart(std::uint32_t pixels, std::uint32_t allocated) {
    return static_cast<float>(pixels) / static_cast<float>(allocated);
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
  fields.pluginType = kPluginTypeEffect;
  fields.description = "Crossfades two inputs";
  fields.about = "@NAME@'s author";
  return fields;
}
const PluginInfo registration(Registration());

}  // namespace
