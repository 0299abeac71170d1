// Where the checks draw frames, as plughost render does: a host framebuffer and the inputs the
// module takes, each the built-in test picture. By default an RGBA8 framebuffer of the picture's
// size with the viewport over all of it; a RigShape asks for what other hosts hand over: a
// float framebuffer, one larger than the viewport (several layers drawn into one), inputs
// allocated larger than their picture (power-of-two textures). Draw runs one frame of an
// instance session and notes it in the check's calls. Needs the GL context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/InstanceSession.h"
#include "tools/plughost/check/rig/CheckContext.h"
#include "tools/plughost/gl/HostFramebuffer.h"
#include "tools/plughost/gl/InputTexture.h"

namespace plughost::check {

// How many inputs the checks hand a module: its minimum, and one when it takes one but needs
// none.
std::uint32_t InputsFor(const client::ModuleIdentity& identity);

// What a bench hands the module. The viewport and every input picture are width x height; the
// framebuffer is larger than the viewport by the margin on every side, the viewport starting at
// marginX, marginY; inputs are allocated inputHardwareWidth x inputHardwareHeight (0: the
// picture's size), the picture in their lower left corner and kOutsidePicture beyond it.
// The texels of a larger input beyond its picture: opaque magenta, loud in any output that
// shows them.
constexpr std::uint8_t kOutsidePicture[4] = {255, 0, 255, 255};

struct RigShape {
  std::uint32_t width = 64, height = 48;
  glcontext::ColorFormat format = glcontext::ColorFormat::kRGBA8;
  std::uint32_t marginX = 0, marginY = 0;
  std::uint32_t inputHardwareWidth = 0, inputHardwareHeight = 0;
};

class DrawingRig {
 public:
  // False with one line of reason when the framebuffer cannot be made.
  bool Create(const client::ModuleIdentity& identity, std::uint32_t width, std::uint32_t height,
              std::string* error);
  bool Create(const client::ModuleIdentity& identity, const RigShape& shape, std::string* error);
  FrameInput Frame() const;
  // The viewport's size (the picture's), and the viewport within the framebuffer.
  std::uint32_t Width() const { return shape.width; }
  std::uint32_t Height() const { return shape.height; }
  ViewportRect Viewport() const { return {shape.marginX, shape.marginY, Width(), Height()}; }
  // The whole framebuffer's size.
  std::uint32_t TargetWidth() const { return target.Width(); }
  std::uint32_t TargetHeight() const { return target.Height(); }
  // For messages: "33x17 (RGBA8)", "64x48 at 16,12 of a 96x72 framebuffer (RGBA16F)",
  // "100x60 in 128x64 input textures (RGBA8)".
  std::string Describe() const;
  // Sets every pixel of the framebuffer to `rgba`, as a host's framebuffer may hold anything
  // before a frame is drawn into it.
  void Fill(const float rgba[4]);
  // The whole framebuffer's picture, bottom row first: as RGBA8 (of an RGBA8 framebuffer only,
  // see HostFramebuffer::ReadFloats), and as floats (of any; for a float framebuffer values
  // beyond 0 to 1, NaN and infinities as they are).
  std::vector<std::uint8_t> Pixels();
  std::vector<float> FloatPixels() const { return target.ReadFloats(); }

 private:
  RigShape shape;
  HostFramebuffer target;
  std::vector<std::unique_ptr<InputTexture>> inputs;
  std::vector<const TextureInfo*> infos;
};

// "64x48"
std::string SizeText(std::uint32_t width, std::uint32_t height);
// "16,12 64x48"
std::string ViewportText(const ViewportRect& viewport);

// "" when two pictures of `width` pixels a row are equal; else where they first differ:
// "pixel 3,5 (from the bottom) channel 1: 64, then 128".
std::string PixelDifference(const std::vector<std::uint8_t>& first,
                            const std::vector<std::uint8_t>& second, std::uint32_t width);

// "" when every channel of a float picture of `width` pixels a row is finite and alpha within 0
// to 1; else the first pixel that is not: "pixel 3,5 (from the bottom): red nan, alpha 2".
std::string FirstUnusable(const std::vector<float>& pixels, std::uint32_t width);

// Starts `session` of `module` (the check's module when not given) over 0,0,width,height (or
// `viewport`) with no settings, noting the calls. False after failing the check when the module
// refuses.
bool StartSession(CheckContext& context, client::InstanceSession* session, std::uint32_t width,
                  std::uint32_t height);
bool StartSession(CheckContext& context, client::PluginModule& module,
                  client::InstanceSession* session, std::uint32_t width, std::uint32_t height);
bool StartSession(CheckContext& context, client::InstanceSession* session,
                  const ViewportRect& viewport);
bool StartSession(CheckContext& context, client::PluginModule& module,
                  client::InstanceSession* session, const ViewportRect& viewport);

// StartSession's calls without failing the check: CreateInstance, then (only when it made an
// instance) SendHostIdentity, each noted as it is made. False with the refused step in `error`.
bool CreateAndIntroduce(CheckContext& context, client::PluginModule& module,
                        client::InstanceSession* session, const ViewportRect& viewport,
                        std::string* error);

// What the module logged since the log held `mark` lines (client::ModuleLog::Count()), for a
// refusal's message, each line quoted without its trailing line breaks: "; the module logged
// \"...\"" for one line, "; the module logged:" and a line "  \"...\"" for each of several,
// or "" when nothing.
std::string LoggedSince(std::size_t mark);

// Makes `bench` of `shape`; false after failing the check when the framebuffer cannot be made.
bool MakeRig(CheckContext& context, const RigShape& shape, DrawingRig* bench);
bool MakeRig(CheckContext& context, std::uint32_t width, std::uint32_t height, DrawingRig* bench);
// MakeRig, then StartSession over the bench's viewport.
bool StartOnBench(CheckContext& context, const RigShape& shape, DrawingRig* bench,
                  client::InstanceSession* session);

// One frame at `seconds` into `bench`, noted as "SendHostTime T, DrawFrame". False after failing
// the check when DrawFrame fails ("DrawFrame at 33x17 (RGBA8) answered failure", and " after "
// `after` when given); GL errors are the caller's to read (session.GLErrors()).
bool Draw(CheckContext& context, client::InstanceSession& session, DrawingRig& bench,
          double seconds, const std::string& after = "");
// Draw, and false after failing the check when the frame left a GL error. `after` names what the
// frame follows, for the failure ("SendHostTime -1", "SendTempo nan bpm, bar phase 0").
bool DrawClean(CheckContext& context, client::InstanceSession& session, DrawingRig& bench,
               double seconds, const std::string& after = "");

}  // namespace plughost::check
