/*
 * Registers the VEX ASCII effect with the host and runs it. A namespace-scope registration record
 * names Create as the factory, and the constructor binds each kParameters row to its float field.
 * InitGL builds the classic shader pair and a screen quad, and RenderFrame draws the single input
 * through them. Parameter values reach the shader only through vexascii::SetClassicUniforms,
 * called once per frame with the seven fields that shape the picture; speed is bound but never
 * passed on. InitGL must succeed before RenderFrame can draw, and ShutdownGL releases what InitGL
 * built.
 */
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
// Built once during static initialisation from Registration(), so the record holds the factory and
// identity fields filled in above.
const PluginInfo registration(Registration());

using vexascii::kColorModes;

}  // namespace

// Each row's field is a pointer to member, resolved against the new instance in the constructor;
// the row order is the order in which the parameters are bound.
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
    float* field = &(this->*parameter.field);
    // Color Mode is the only option row here, so every option row takes its names from
    // kColorModes.
    if (parameter.type == ParamTypeOption) {
      BindOptionParameter(parameter.id, parameter.name, kColorModes, std::size(kColorModes),
                          parameter.defaultValue, field);
    } else {
      BindParameter(parameter.id, parameter.name, parameter.type, parameter.defaultValue, field);
    }
  }
  SetMinimumInputs(1);
  SetMaximumInputs(1);
}

// Only allocation failure is caught; in that case the instance is set to null and the host gets
// kFailure.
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
  // The viewport is stored only after both GL objects were built; a failing step returns early and
  // leaves it untouched.
  this->viewport = *viewport;
  return kSuccess;
}

std::uint32_t VexASCII::ShutdownGL() {
  shader.Release();
  quad.Release();
  return kSuccess;
}

std::uint32_t VexASCII::RenderFrame(const FrameInput* frame) {
  if (frame->inputTextureCount < 1 || !frame->inputTextures) return kFailure;
  const TextureInfo* input = frame->inputTextures[0];
  if (!input) return kFailure;

  // The viewport covers the input texture's allocated size, not the viewport stored in InitGL.
  glBindFramebuffer(GL_FRAMEBUFFER, frame->hostFramebuffer);
  glViewport(0, 0, static_cast<GLsizei>(input->hardwareWidth),
             static_cast<GLsizei>(input->hardwareHeight));

  // These guards keep the program and the input texture on unit 0 bound until the function
  // returns, so they are in effect through quad.Draw().
  ffglex::ScopedProgramUse programUse(shader.ProgramHandle());
  ffglex::ScopedTextureUnit textureUnit(0);
  ffglex::Scoped2DTextureBinding textureBinding(input->handle);

  // Seven of the eight fields go to the shader; speed is left out.
  vexascii::SetClassicUniforms(shader, *input,
                               {charSize, colorMode, edgeBoost, invert, blend, contrast, hueShift});

  quad.Draw();
  return kSuccess;
}
