// A mixer module of plughost's tests: two inputs (minimum and maximum 2; built with
// MIXER_CLAIM_THREE it reports a maximum of 3, mixes the first two and ignores a third). Its one
// parameter "Mix" (unit float, default 0.5, used clamped to 0..1) weighs them: every output
// pixel, alpha included, is (1 - Mix) * input 0 + Mix * input 1. It draws over the GL viewport it
// is handed (it never sets one) into the framebuffer the frame names. Each input is sampled at
// the output pixel's normalised position within that viewport, scaled to the part of its texture
// the picture covers (width / hardwareWidth, height / hardwareHeight), so an input of another
// size than the output is stretched over it, with the filtering the host set on the texture.
// A frame with fewer than two input textures, a null one, or one of no allocated size is
// refused (failure, with a log line). The plugin type is effect's: this interface names no type
// for a mixer, and hosts tell one by its input counts. The GL state it changes (program, vertex
// array, texture units 0 and 1, framebuffer binding to the frame's) is put back to the defaults
// a host hands over. Built with MIXER_SAME_SIZE_ONLY it refuses inputs of different sizes, a
// fault for plughost check to catch.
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

#ifdef MIXER_CLAIM_THREE
constexpr std::int32_t kMaximumInputs = 3;
#else
constexpr std::int32_t kMaximumInputs = 2;
#endif

const char* const kVertexShader = R"glsl(#version 410 core
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
out vec2 uv;
void main() {
  gl_Position = vPosition;
  uv = vUV;
}
)glsl";

const char* const kFragmentShader = R"glsl(#version 410 core
in vec2 uv;  // 0..1 over the viewport, 0 at the bottom
uniform sampler2D First;
uniform sampler2D Second;
uniform vec2 FirstMaxUV;   // part of each texture its picture covers
uniform vec2 SecondMaxUV;
uniform float Mix;
out vec4 fragColor;
void main() {
  fragColor = mix(texture(First, uv * FirstMaxUV), texture(Second, uv * SecondMaxUV),
                  clamp(Mix, 0.0, 1.0));
}
)glsl";

constexpr std::uint32_t kMix = 0;

bool Usable(const TextureInfo* texture) {
  return texture && texture->hardwareWidth > 0 && texture->hardwareHeight > 0;
}

class MixerPlugin : public CFFGLPlugin {
 public:
  MixerPlugin() : CFFGLPlugin(false) {
    DeclareParameter(kMix, "Mix", ParamTypeUnitFloat, mix);
    SetMinimumInputs(2);
    SetMaximumInputs(kMaximumInputs);
  }

  std::uint32_t InitGL(const ViewportRect* viewport) override {
    if (!shader.Build(kVertexShader, kFragmentShader)) {
      WriteHostLog("MixerPlugin: shader build failed");
      return kFailure;
    }
    if (!quad.Create(false)) {
      WriteHostLog("MixerPlugin: quad creation failed");
      return kFailure;
    }
    return CFFGLPlugin::InitGL(viewport);
  }

  std::uint32_t ShutdownGL() override {
    shader.Release();
    quad.Release();
    return kSuccess;
  }

  std::uint32_t ApplyFloatParameter(std::uint32_t id, float value) override {
    if (id != kMix) return kFailure;
    mix = value;
    return kSuccess;
  }
  float ReadFloatParameter(std::uint32_t id) override { return id == kMix ? mix : 0.0f; }

  std::uint32_t RenderFrame(const FrameInput* frame) override {
    if (frame->inputTextureCount < 2 || !frame->inputTextures || !Usable(frame->inputTextures[0]) ||
        !Usable(frame->inputTextures[1])) {
      WriteHostLog("MixerPlugin: a frame needs two input textures");
      return kFailure;
    }
    const TextureInfo& first = *frame->inputTextures[0];
    const TextureInfo& second = *frame->inputTextures[1];
#ifdef MIXER_SAME_SIZE_ONLY
    if (first.width != second.width || first.height != second.height) {
      WriteHostLog("MixerPlugin: inputs of different sizes refused");
      return kFailure;
    }
#endif
    glBindFramebuffer(GL_FRAMEBUFFER, frame->hostFramebuffer);

    ffglex::ScopedProgramUse programUse(shader.ProgramHandle());
    // Declared in this order so that each binding ends while its own unit is active.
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
    shader.SetUniformFloat("Mix", mix);
    quad.Draw();
    return kSuccess;
  }

 private:
  static float CoveredPart(std::uint32_t pixels, std::uint32_t allocated) {
    return static_cast<float>(pixels) / static_cast<float>(allocated);
  }

  ffglex::ShaderProgram shader;
  ffglex::ScreenQuad quad;
  float mix = 0.5f;
};

std::uint32_t MakeMixer(CFFGLPlugin** instance) {
  *instance = new (std::nothrow) MixerPlugin;
  return *instance ? kSuccess : kFailure;
}

PluginRegistration Registration() {
  PluginRegistration fields;
  fields.factory = MakeMixer;
#ifdef MIXER_CLAIM_THREE
  fields.identifier = "PMX3";
  fields.name = "Plughost Mixer3";
#else
  fields.identifier = "PMIX";
  fields.name = "Plughost Mixer";
#endif
  fields.interfaceMajor = 2;
  fields.interfaceMinor = 1;
  fields.pluginMajor = 1;
  fields.pluginMinor = 0;
  fields.pluginType = kPluginTypeEffect;
  fields.description = "Weighs input 0 against input 1 by Mix";
  fields.about = "plughost tests";
  return fields;
}
const PluginInfo registration(Registration());

}  // namespace
