// @NAME@: an effect module. It draws its input tinted towards a colour by Amount, with the
// colour picked by Tint. Each parameter is declared once, bound to the field that holds it.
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

// uv runs 0..1 over the viewport. A host may hand the picture inside a larger texture, so the
// texture is read only over the part the picture covers (PictureMaxUV).
const char* const kFragmentShader = R"glsl(#version 410 core
in vec2 uv;
uniform sampler2D Picture;
uniform vec2 PictureMaxUV;
uniform float Amount;
uniform vec3 TintColor;
out vec4 fragColor;
void main() {
  vec4 color = texture(Picture, uv * PictureMaxUV);
  fragColor = vec4(mix(color.rgb, TintColor * color.a, clamp(Amount, 0.0, 1.0)), color.a);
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
    SetMinimumInputs(1);
    SetMaximumInputs(1);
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
    if (frame->inputTextureCount < 1 || !frame->inputTextures || !frame->inputTextures[0]) {
      return kFailure;
    }
    const TextureInfo& picture = *frame->inputTextures[0];
    if (picture.hardwareWidth == 0 || picture.hardwareHeight == 0) return kFailure;
    glBindFramebuffer(GL_FRAMEBUFFER, frame->hostFramebuffer);

    // The guards put back what they change when the frame ends: a host expects its GL state
    // as it handed it over.
    ffglex::ScopedProgramUse programUse(shader.ProgramHandle());
    ffglex::ScopedTextureUnit unit(0);
    ffglex::Scoped2DTextureBinding binding(picture.handle);
    shader.SetUniformInt("Picture", 0);
    shader.SetUniformFloat2("PictureMaxUV",
                            static_cast<float>(picture.width) / picture.hardwareWidth,
                            static_cast<float>(picture.height) / picture.hardwareHeight);
    shader.SetUniformFloat("Amount", amount);
    const float* color = kTintColors[TintIndex()];
    shader.SetUniformFloat3("TintColor", color[0], color[1], color[2]);
    quad.Draw();
    return kSuccess;
  }

 private:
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
  fields.description = "Tints its input";
  fields.about = "@NAME@'s author";
  return fields;
}
const PluginInfo registration(Registration());

}  // namespace
