// After every call that may touch GL (CreateInstance, DrawFrame, ResizeInstance,
// DestroyInstance) the GL state is as the host handed it over: the host's framebuffer still
// bound for drawing and reading, the viewport as it was, and every other piece at its default.
// A module that leaves blending on, its program bound or the unpack alignment changed breaks
// whatever the host draws or uploads next. Pieces a host sets before it uses them (clear values,
// the active texture unit, textures and samplers on the units, the scissor box) left changed
// are a warning. Before each call the host hands over the state as client::ResetGLState sets it;
// the defaults are read from the context so handed over, before the module's first call.
// Level 2: 2 frames at 64x48 and 32x24 and the first 16 texture units; from level 5 `level`
// frames at each size, 1x1 too, and every texture unit; from level 7 640x360 too.
#include <memory>

#include "tools/plughost/check/rig/DrawingRig.h"
#include "tools/plughost/check/rig/Registry.h"
#include "tools/plughost/check/rig/StateJudge.h"

namespace plughost::check {
namespace {

struct Size {
  std::uint32_t width, height;
};
constexpr Size kSizes[] = {{64, 48}, {32, 24}, {1, 1}, {640, 360}};

int SizesAt(int level) {
  return level >= 7 ? 4 : level >= 5 ? 3 : 2;
}
int FramesAt(int level) {
  return level >= 5 ? level : 2;
}
int UnitsAt(int level) {
  return level >= 5 ? TextureUnitsOfContext() : 16;
}

// Hands `bench`'s framebuffer and a viewport over it to the module, as a host does.
void HandOver(StateJudge& judge, const DrawingRig& bench) {
  judge.HandOver(bench.Frame().hostFramebuffer, {0, 0, bench.Width(), bench.Height()});
}

class GLState final : public Check {
 public:
  CheckInfo Info() const override {
    return {"gl-state", "gl", 2, "every call leaves the GL state as the host handed it", true};
  }
  std::string Intensity(int level) const override {
    std::string text = std::to_string(FramesAt(level)) + " frames at each of ";
    for (int i = 0; i < SizesAt(level); ++i) {
      text += (i ? ", " : "") + SizeText(kSizes[i].width, kSizes[i].height);
    }
    return text + (level >= 5 ? ", every texture unit" : ", 16 texture units");
  }
  void Run(CheckContext& context) const override {
    const int level = context.Level();
    std::vector<std::unique_ptr<DrawingRig>> benches;
    for (int i = 0; i < SizesAt(level); ++i) {
      benches.push_back(std::make_unique<DrawingRig>());
      std::string error;
      if (!benches.back()->Create(context.Module().Identity(), kSizes[i].width, kSizes[i].height,
                                  &error)) {
        return context.Fail("a host framebuffer of " + SizeText(kSizes[i].width, kSizes[i].height),
                            error);
      }
    }
    StateJudge judge(context, UnitsAt(level));
    client::InstanceSession session;
    HandOver(judge, *benches[0]);
    const Size first = kSizes[0];
    if (!StartSession(context, &session, first.width, first.height) ||
        !judge.After("CreateInstance")) {
      return;
    }
    for (std::size_t i = 0; i < benches.size(); ++i) {
      DrawingRig& bench = *benches[i];
      if (i > 0) {
        HandOver(judge, bench);
        context.Call("ResizeInstance 0,0 " + SizeText(bench.Width(), bench.Height()));
        std::string error;
        session.Resize({0, 0, bench.Width(), bench.Height()}, &error);
        if (!judge.After("ResizeInstance")) return;
      }
      for (int frame = 0; frame < FramesAt(level); ++frame) {
        HandOver(judge, bench);
        if (!Draw(context, session, bench, 0.04 * frame) || !judge.After("DrawFrame")) return;
      }
    }
    HandOver(judge, *benches.back());
    context.Call("DestroyInstance");
    session.End();
    judge.After("DestroyInstance");
  }
};

CHECK_REGISTER(GLState);

}  // namespace
}  // namespace plughost::check
