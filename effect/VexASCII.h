// The module's one effect: turns its input picture into a grid of 5x7 character cells chosen by
// brightness, drawn into the host's framebuffer in one shader pass. Eight float parameters live
// in plain fields, described once in kParameters; GL objects exist between InitGL and
// ShutdownGL only.
#pragma once

#include <cstdint>

#include "framework/CFFGLPlugin.h"
#include "gltoolkit/ScreenQuad.h"
#include "gltoolkit/ShaderProgram.h"

class VexASCII : public CFFGLPlugin {
 public:
  // Parameter ids as the host sees them.
  enum ParameterId : std::uint32_t {
    kCharSize = 0,
    kColorMode = 1,
    kEdgeBoost = 2,
    kInvert = 3,
    kBlend = 4,
    kContrast = 5,
    kHueShift = 6,
    kSpeed = 7,
    kParameterCount = 8,
  };

  VexASCII();
  ~VexASCII() override = default;

  // Makes one instance for the registration record; kFailure and null when none could be made.
  static std::uint32_t Create(CFFGLPlugin** instance);

  // Builds the program and the quad; logs "VexASCII v1.0: InitGL OK" or the failing step.
  std::uint32_t InitGL(const ViewportRect* viewport) override;
  std::uint32_t ShutdownGL() override;
  // Stores any value unchanged for ids 0-7; refuses other ids.
  // Draws the first input into frame->hostFramebuffer over the texture's allocated size.
  // kFailure, with no GL call, when there is no first input.
  std::uint32_t RenderFrame(const FrameInput* frame) override;

 private:
  // One row per parameter: what the host sees of it and the field that holds its value. The
  // constructor binds every row's field, which the base class then writes and reads.
  struct Parameter {
    ParameterId id;
    const char* name;
    std::uint32_t type;
    float defaultValue;
    float VexASCII::*field;
  };
  static const Parameter kParameters[kParameterCount];

  ffglex::ShaderProgram shader;
  ffglex::ScreenQuad quad;
  float charSize;
  float colorMode;
  float edgeBoost;
  float invert;
  float blend;
  float hueShift;
  float contrast;
  float speed;  // held and reported; nothing in the picture depends on it
};
