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

#include "client/HostGLState.h"
#include "tools/plughost/check/FrameBench.h"
#include "tools/plughost/check/GLStateSnapshot.h"
#include "tools/plughost/check/Registry.h"

namespace plughost::check {
namespace {

struct Size {
  std::uint32_t width, height;
};
constexpr Size kSizes[] = {{64, 48}, {32, 24}, {1, 1}, {640, 360}};
// More differing items than this in one report are counted, not named.
constexpr std::size_t kMostNamed = 12;

int SizesAt(int level) {
  return level >= 7 ? 4 : level >= 5 ? 3 : 2;
}
int FramesAt(int level) {
  return level >= 5 ? level : 2;
}
int UnitsAt(int level) {
  return level >= 5 ? TextureUnitsOfContext() : 16;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size() && i < kMostNamed; ++i) {
    text += (i ? "; " : "") + lines[i];
  }
  if (lines.size() > kMostNamed) {
    text += "; and " + std::to_string(lines.size() - kMostNamed) + " more";
  }
  return text;
}

// Reads the state after each call and compares it with what the host handed over and with
// the defaults.
class StateJudge {
 public:
  StateJudge(CheckContext& context, int units) : context(context), units(units) {}

  // Hands `bench`'s framebuffer and a viewport over it to the module, as a host does.
  void HandOver(const FrameBench& bench) {
    client::ResetGLState(bench.Frame().hostFramebuffer, {0, 0, bench.Width(), bench.Height()});
    handed = GLStateSnapshot::Take(units);
    if (defaults.Items().empty()) defaults = handed;
  }

  // False after failing the check when `call` left a piece of state changed that a host may
  // not find changed; warns (once) of the pieces a host sets before it uses them.
  bool After(const std::string& call) {
    const GLStateSnapshot after = GLStateSnapshot::Take(units);
    std::vector<std::string> failures, warnings;
    for (const GLStateItem& item : after.Items()) {
      const GLStateItem* expected = (item.handed ? handed : defaults).Find(item.name);
      if (!expected || expected->value == item.value) continue;
      (item.lenient ? warnings : failures)
          .push_back(item.name + ": expected " + expected->value +
                     (item.handed ? " (as handed)" : " (default)") + ", got " + item.value +
                     " after " + call);
    }
    if (!failures.empty()) {
      context.Fail("the GL state as handed over, every other piece at its default, after each call",
                   Joined(failures));
      return false;
    }
    if (!warnings.empty()) {
      context.Warn(Joined(warnings) +
                   " (harmless to a host that sets these before it uses them, as most do)");
    }
    return true;
  }

 private:
  CheckContext& context;
  int units;
  GLStateSnapshot defaults, handed;
};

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
    std::vector<std::unique_ptr<FrameBench>> benches;
    for (int i = 0; i < SizesAt(level); ++i) {
      benches.push_back(std::make_unique<FrameBench>());
      std::string error;
      if (!benches.back()->Create(context.Module().Identity(), kSizes[i].width, kSizes[i].height,
                                  &error)) {
        return context.Fail("a host framebuffer of " + SizeText(kSizes[i].width, kSizes[i].height),
                            error);
      }
    }
    StateJudge judge(context, UnitsAt(level));
    client::InstanceSession session;
    judge.HandOver(*benches[0]);
    const Size first = kSizes[0];
    if (!StartSession(context, &session, first.width, first.height) ||
        !judge.After("CreateInstance")) {
      return;
    }
    for (std::size_t i = 0; i < benches.size(); ++i) {
      FrameBench& bench = *benches[i];
      if (i > 0) {
        judge.HandOver(bench);
        context.Call("ResizeInstance 0,0 " + SizeText(bench.Width(), bench.Height()));
        std::string error;
        session.Resize({0, 0, bench.Width(), bench.Height()}, &error);
        if (!judge.After("ResizeInstance")) return;
      }
      for (int frame = 0; frame < FramesAt(level); ++frame) {
        judge.HandOver(bench);
        if (!Draw(context, session, bench, 0.04 * frame) || !judge.After("DrawFrame")) return;
      }
    }
    judge.HandOver(*benches.back());
    context.Call("DestroyInstance");
    session.End();
    judge.After("DestroyInstance");
  }
};

CHECK_REGISTER(GLState);

}  // namespace
}  // namespace plughost::check
