// A source module of plughost's tests: no inputs (minimum and maximum 0, plugin type source), so
// a host must draw it with nothing to feed it. It fills the GL viewport it is handed (it never
// sets one) in the framebuffer the frame names with one colour, opaque: the parameters "Red",
// "Green" and "Blue" (unit floats, defaults 1, 0.5, 0.25; each used clamped to 0..1). Over it,
// so that both which way up and which way round the picture is read back show:
//   - the lowest quarter of the viewport's rows in GL window coordinates (row r counted from
//     the bottom is in it when 4r < height, so 12 rows of 48) is white across the full width;
//   - above those rows, the left eighth of the columns (column c from the left when 8c < width,
//     so 8 columns of 64) is black.
// Read back top-down (as plughost writes pictures), white is along the bottom edge and black
// runs up the left edge from it. Input textures a host sends anyway are ignored. The GL state
// it changes (program, vertex array, framebuffer binding to the frame's) is put back to the
// defaults a host hands over. Built with SOURCE_REFUSE_DRAW, it refuses every frame.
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
void main() { gl_Position = vPosition; }
)glsl";

const char* const kFragmentShader = R"glsl(#version 410 core
uniform vec2 ViewportOrigin;  // window coordinates of the viewport's lower left pixel
uniform vec2 ViewportSize;    // pixels
uniform float Red;
uniform float Green;
uniform float Blue;
out vec4 fragColor;
void main() {
  // Whole pixel indices within the viewport; exact in floats for any framebuffer GL allows.
  vec2 pixel = floor(gl_FragCoord.xy) - ViewportOrigin;
  vec3 colour = clamp(vec3(Red, Green, Blue), 0.0, 1.0);
  if (pixel.y * 4.0 < ViewportSize.y) {
    colour = vec3(1.0);
  } else if (pixel.x * 8.0 < ViewportSize.x) {
    colour = vec3(0.0);
  }
  fragColor = vec4(colour, 1.0);
}
)glsl";

enum SourceParameter : std::uint32_t { kRed = 0, kGreen = 1, kBlue = 2, kParameterCount = 3 };

class SourcePlugin : public CFFGLPlugin {
 public:
  SourcePlugin() : CFFGLPlugin(false) {
    DeclareParameter(kRed, "Red", ParamTypeUnitFloat, values[kRed]);
    DeclareParameter(kGreen, "Green", ParamTypeUnitFloat, values[kGreen]);
    DeclareParameter(kBlue, "Blue", ParamTypeUnitFloat, values[kBlue]);
    SetMinimumInputs(0);
    SetMaximumInputs(0);
  }

  std::uint32_t InitGL(const ViewportRect* viewport) override {
    if (!shader.Build(kVertexShader, kFragmentShader)) {
      WriteHostLog("SourcePlugin: shader build failed");
      return kFailure;
    }
    if (!quad.Create(false)) {
      WriteHostLog("SourcePlugin: quad creation failed");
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
    if (id >= kParameterCount) return kFailure;
    values[id] = value;
    return kSuccess;
  }
  float ReadFloatParameter(std::uint32_t id) override {
    return id < kParameterCount ? values[id] : 0.0f;
  }

  std::uint32_t RenderFrame(const FrameInput* frame) override {
#ifdef SOURCE_REFUSE_DRAW
    (void)frame;
    return kFailure;
#endif
    glBindFramebuffer(GL_FRAMEBUFFER, frame->hostFramebuffer);
    GLint handed[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, handed);

    ffglex::ScopedProgramUse programUse(shader.ProgramHandle());
    shader.SetUniformFloat2("ViewportOrigin", static_cast<float>(handed[0]),
                            static_cast<float>(handed[1]));
    shader.SetUniformFloat2("ViewportSize", static_cast<float>(handed[2]),
                            static_cast<float>(handed[3]));
    shader.SetUniformFloat("Red", values[kRed]);
    shader.SetUniformFloat("Green", values[kGreen]);
    shader.SetUniformFloat("Blue", values[kBlue]);
    quad.Draw();
    return kSuccess;
  }

 private:
  ffglex::ShaderProgram shader;
  ffglex::ScreenQuad quad;
  float values[kParameterCount] = {1.0f, 0.5f, 0.25f};
};

std::uint32_t MakeSource(CFFGLPlugin** instance) {
  *instance = new (std::nothrow) SourcePlugin;
  return *instance ? kSuccess : kFailure;
}

PluginRegistration Registration() {
  PluginRegistration fields;
  fields.factory = MakeSource;
  fields.identifier = "PSRC";
  fields.name = "Plughost Source";
  fields.interfaceMajor = 2;
  fields.interfaceMinor = 1;
  fields.pluginMajor = 1;
  fields.pluginMinor = 0;
  fields.pluginType = kPluginTypeSource;
  fields.description = "One colour with a white bottom and a black left edge";
  fields.about = "plughost tests";
  return fields;
}
const PluginInfo registration(Registration());

}  // namespace
