// Every size and layout a host may hand over draws: odd sizes, 1x1 and long thin pictures, one
// instance resized between frames, inputs allocated larger than their picture (power-of-two
// textures) and a viewport that does not start at 0,0 in a larger framebuffer, each into an
// 8-bit and a 16-bit float framebuffer. Each frame must succeed with no GL error. A module that
// changes pixels outside a viewport not at 0,0 earns a warning: a host that draws several layers
// into one framebuffer loses what lies around the viewport. From level 6 also 1280x720 and the
// renderer's largest side by 2, both ways.
#include <algorithm>

#include "client/HostGLState.h"
#include "tools/plughost/check/rig/DrawingRig.h"
#include "tools/plughost/check/rig/Registry.h"
#include "tools/plughost/gl/RendererLimits.h"

namespace plughost::check {
namespace {

constexpr int kFramesPerSize = 2;
// Mostly odd, so that nothing divides evenly; 1 wide and 1 high.
constexpr std::uint32_t kSizes[][2] = {{33, 17}, {7, 5}, {1, 1}, {1, 256}, {256, 1}};
// The size every resized instance starts at and comes back to.
constexpr std::uint32_t kUsualSize[2] = {64, 48};
constexpr glcontext::ColorFormat kFormats[] = {glcontext::ColorFormat::kRGBA8,
                                               glcontext::ColorFormat::kRGBA16F};
// A colour no module is likely to draw, in the framebuffer before a frame.
constexpr float kPrefill[4] = {0.2f, 0.4f, 0.6f, 0.8f};

RigShape Shape(std::uint32_t width, std::uint32_t height, glcontext::ColorFormat format) {
  RigShape shape;
  shape.width = width;
  shape.height = height;
  shape.format = format;
  return shape;
}

// The plain sizes at `level`: the odd ones, and from level 6 1280x720 and the largest side.
std::vector<RigShape> PlainShapes(int level, glcontext::ColorFormat format) {
  std::vector<RigShape> shapes;
  for (const auto& size : kSizes) shapes.push_back(Shape(size[0], size[1], format));
  if (level >= 6) {
    const std::uint32_t largest = RendererPictureLimits().maxSide;
    shapes.push_back(Shape(1280, 720, format));
    shapes.push_back(Shape(largest, 2, format));
    shapes.push_back(Shape(2, largest, format));
  }
  return shapes;
}

// A fresh instance over `shape`'s viewport, a few frames drawn.
bool DrawFresh(CheckContext& context, const RigShape& shape) {
  context.Begin();
  DrawingRig bench;
  client::InstanceSession session;
  if (!StartOnBench(context, shape, &bench, &session)) return false;
  for (int frame = 0; frame < kFramesPerSize; ++frame) {
    if (!DrawClean(context, session, bench, 0.04 * frame)) return false;
  }
  return true;
}

// ResizeInstance to `viewport`, noted as `call`; false after failing the check when refused or
// when it left a GL error.
bool Resize(CheckContext& context, client::InstanceSession& session, const ViewportRect& viewport,
            const std::string& call) {
  context.Call(call);
  client::TakeGLErrors();
  std::string error;
  if (!session.Resize(viewport, &error)) {
    context.Fail(call + " succeeds", error);
    return false;
  }
  const std::string errors = client::TakeGLErrors();
  if (errors.empty()) return true;
  context.Fail("no GL error after ResizeInstance", errors + " after " + call);
  return false;
}

// One instance taken through every shape in turn, resized between them.
bool DrawResized(CheckContext& context, const std::vector<RigShape>& shapes) {
  context.Begin();
  client::InstanceSession session;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    DrawingRig bench;
    if (!MakeRig(context, shapes[i], &bench)) return false;
    const std::string resize = "ResizeInstance " + ViewportText(bench.Viewport());
    if (i == 0 ? !StartSession(context, &session, bench.Viewport())
               : !Resize(context, session, bench.Viewport(), resize)) {
      return false;
    }
    if (!DrawClean(context, session, bench, 0.04 * i, i == 0 ? "" : resize)) return false;
  }
  return true;
}

// "" when every pixel outside `bench`'s viewport is as `before`; else where the first is not.
std::string ChangedOutside(const DrawingRig& bench, const std::vector<float>& before,
                           const std::vector<float>& after) {
  const ViewportRect viewport = bench.Viewport();
  for (std::uint32_t y = 0; y < bench.TargetHeight(); ++y) {
    for (std::uint32_t x = 0; x < bench.TargetWidth(); ++x) {
      const bool inside = x >= viewport.x && x < viewport.x + viewport.width && y >= viewport.y &&
                          y < viewport.y + viewport.height;
      const std::size_t at = (static_cast<std::size_t>(y) * bench.TargetWidth() + x) * 4;
      if (inside || std::equal(&before[at], &before[at] + 4, &after[at])) continue;
      return std::to_string(x) + "," + std::to_string(y);
    }
  }
  return "";
}

// A viewport inside a larger framebuffer: frames must draw; drawing around it is a warning.
bool DrawOffset(CheckContext& context, const RigShape& shape) {
  context.Begin();
  DrawingRig bench;
  client::InstanceSession session;
  if (!StartOnBench(context, shape, &bench, &session)) return false;
  for (int frame = 0; frame < kFramesPerSize; ++frame) {
    bench.Fill(kPrefill);
    const std::vector<float> before = bench.FloatPixels();
    if (!DrawClean(context, session, bench, 0.04 * frame)) return false;
    const std::string changed = ChangedOutside(bench, before, bench.FloatPixels());
    if (changed.empty()) continue;
    context.Warn("DrawFrame at " + bench.Describe() + " changed pixels outside the viewport " +
                 ViewportText(bench.Viewport()) + " (the first at " + changed +
                 " from the bottom left): a host that draws several layers into one framebuffer "
                 "loses what lies around the viewport");
  }
  return true;
}

bool DrawEveryShape(CheckContext& context, glcontext::ColorFormat format) {
  const std::vector<RigShape> plain = PlainShapes(context.Level(), format);
  for (const RigShape& shape : plain) {
    if (!DrawFresh(context, shape)) return false;
  }
  std::vector<RigShape> resized = {Shape(kUsualSize[0], kUsualSize[1], format)};
  resized.insert(resized.end(), plain.begin(), plain.end());
  resized.push_back(resized.front());
  if (!DrawResized(context, resized)) return false;
  RigShape larger = Shape(100, 60, format);
  larger.inputHardwareWidth = 128;
  larger.inputHardwareHeight = 64;
  if (!DrawFresh(context, larger)) return false;
  RigShape offset = Shape(kUsualSize[0], kUsualSize[1], format);
  offset.marginX = 16;
  offset.marginY = 12;
  return DrawOffset(context, offset);
}

class Sizes final : public Check {
 public:
  CheckInfo Info() const override {
    return {"sizes", "sizes", 3, "odd sizes, resizes, larger textures and offset viewports draw",
            true};
  }
  std::string Intensity(int level) const override {
    std::string text = "33x17, 7x5, 1x1, 1x256, 256x1";
    if (level >= 6) text += ", 1280x720, the renderer's largest side by 2 both ways";
    return text +
           "; one instance resized through them; a 100x60 picture in 128x64 textures; a 64x48 "
           "viewport at 16,12 of 96x72; RGBA8 and RGBA16F";
  }
  void Run(CheckContext& context) const override {
    for (const glcontext::ColorFormat format : kFormats) {
      if (!DrawEveryShape(context, format)) return;
    }
  }
};

CHECK_REGISTER(Sizes);

}  // namespace
}  // namespace plughost::check
