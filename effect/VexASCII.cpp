#include "effect/VexASCII.h"

#include <GL/glew.h>

#include <iterator>
#include <new>

#include "VexVersion.h"
#include "effect/AsciiShaders.h"
#include "effect/ClassicFrame.h"
#include "gltoolkit/ScopedBindings.h"
#include "host/HostLog.h"
#include "host/PluginInfo.h"

namespace {

PluginRegistration Registration() {
  PluginRegistration fields;
  fields.factory = VexASCII::Create;
  fields.identifier = "VA01";
  fields.name = "VEX ASCII";
  fields.interfaceMajor = 2;
  fields.interfaceMinor = 1;
  fields.pluginMajor = 2;
  fields.pluginMinor = 1;
  fields.pluginType = kPluginTypeEffect;
  fields.description = VEX_MODULE_DESCRIPTION;
  fields.about = VEX_MODULE_ABOUT;
  return fields;
}
const PluginInfo registration(Registration());

using vexascii::kColorModes;

}  // namespace

const VexASCII::Parameter VexASCII::kParameters[kParameterCount] = {
    {kCharSize, "Char Size", ParamTypeUnitFloat, 0.3f, &VexASCII::charSize},
    {kColorMode, "Color Mode", ParamTypeOption, 0.0f, &VexASCII::colorMode},
    {kEdgeBoost, "Edge Boost", ParamTypeUnitFloat, 0.3f, &VexASCII::edgeBoost},
    {kInvert, "Invert", ParamTypeBoolean, 0.0f, &VexASCII::invert},
    {kBlend, "Blend", ParamTypeUnitFloat, 1.0f, &VexASCII::blend},
    {kContrast, "Contrast", ParamTypeUnitFloat, 0.3f, &VexASCII::contrast},
    {kHueShift, "Hue Shift", ParamTypeUnitFloat, 0.0f, &VexASCII::hueShift},
    // Kept for hosts that set it; nothing in the picture depends on it.
    {kSpeed, "Speed", ParamTypeUnitFloat, 0.5f, &VexASCII::speed},
};

VexASCII::VexASCII() : CFFGLPlugin(false) {
  for (const Parameter& parameter : kParameters) {
    this->*parameter.field = parameter.defaultValue;
    if (parameter.type == ParamTypeOption) {
      DeclareOptionParameter(parameter.id, parameter.name, std::size(kColorModes),
                             parameter.defaultValue);
      for (std::uint32_t element = 0; element < std::size(kColorModes); ++element) {
        DeclareOptionElement(parameter.id, element, kColorModes[element].name,
                             kColorModes[element].value);
      }
    } else {
      DeclareParameter(parameter.id, parameter.name, parameter.type, parameter.defaultValue);
    }
  }
  SetMinimumInputs(1);
  SetMaximumInputs(1);
}

std::uint32_t VexASCII::Create(CFFGLPlugin** instance) {
  try {
    *instance = new VexASCII;
  } catch (const std::bad_alloc&) {
    *instance = nullptr;
  }
  return *instance ? kSuccess : kFailure;
}

std::uint32_t VexASCII::InitGL(const ViewportRect* viewport) {
  if (!shader.Build(vexascii::kVertexShaderSource, vexascii::kFragmentShaderSource)) {
    WriteHostLog("VexASCII: shader compile failed");
    return kFailure;
  }
  if (!quad.Create(false)) {
    WriteHostLog("VexASCII: quad init failed");
    return kFailure;
  }
  WriteHostLog("VexASCII v1.0: InitGL OK");
  this->viewport = *viewport;
  return kSuccess;
}

std::uint32_t VexASCII::ShutdownGL() {
  shader.Release();
  quad.Release();
  return kSuccess;
}

float* VexASCII::Field(std::uint32_t id) {
  for (const Parameter& parameter : kParameters) {
    if (parameter.id == id) return &(this->*parameter.field);
  }
  return nullptr;
}

std::uint32_t VexASCII::ApplyFloatParameter(std::uint32_t id, float value) {
  float* field = Field(id);
  if (!field) return kFailure;
  *field = value;
  return kSuccess;
}

float VexASCII::ReadFloatParameter(std::uint32_t id) {
  const float* field = Field(id);
  return field ? *field : 0.0f;
}

std::uint32_t VexASCII::RenderFrame(const FrameInput* frame) {
  if (frame->inputTextureCount < 1 || !frame->inputTextures) return kFailure;
  const TextureInfo* input = frame->inputTextures[0];
  if (!input) return kFailure;

  glBindFramebuffer(GL_FRAMEBUFFER, frame->hostFramebuffer);
  glViewport(0, 0, static_cast<GLsizei>(input->hardwareWidth),
             static_cast<GLsizei>(input->hardwareHeight));

  ffglex::ScopedProgramUse programUse(shader.ProgramHandle());
  ffglex::ScopedTextureUnit textureUnit(0);
  ffglex::Scoped2DTextureBinding textureBinding(input->handle);

  vexascii::SetClassicUniforms(shader, *input,
                               {charSize, colorMode, edgeBoost, invert, blend, contrast, hueShift});

  quad.Draw();
  return kSuccess;
}
