// Instances are created, drawn and destroyed many times over without a failure: 10 cycles at
// level 2 up to 1000 at level 10; from level 6 at sizes from 1x1 to 1280x720 drawn at random,
// from level 7 with three instances alive at once, destroyed in another order than made.
#include "tools/plughost/check/rig/DrawingRig.h"
#include "tools/plughost/check/rig/Registry.h"

namespace plughost::check {
namespace {

constexpr int kCycles[] = {0, 1, 10, 20, 50, 100, 200, 300, 500, 700, 1000};

struct Size {
  std::uint32_t width, height;
};
constexpr Size kSizes[] = {{64, 48}, {1, 1}, {3, 7}, {640, 360}, {1280, 720}, {17, 400}};

class InstanceLife final : public Check {
 public:
  CheckInfo Info() const override {
    return {"instance-life", "instances", 2, "instances are created, drawn and destroyed", true};
  }
  std::string Intensity(int level) const override {
    std::string text = std::to_string(kCycles[level]) + " cycles";
    if (level >= 6) text += ", sizes 1x1 to 1280x720";
    if (level >= 7) text += ", 3 instances alive at once";
    return text;
  }
  void Run(CheckContext& context) const override {
    const int level = context.Level();
    const int alive = level >= 7 ? 3 : 1;
    for (int cycle = 0; cycle < kCycles[level]; ++cycle) {
      context.Begin();
      const Size size = level >= 6 ? kSizes[context.Rng().Below(6)] : kSizes[0];
      DrawingRig bench;
      std::string error;
      if (!bench.Create(context.Module().Identity(), size.width, size.height, &error)) {
        return context.Fail("a host framebuffer of " + SizeText(size.width, size.height), error);
      }
      client::InstanceSession sessions[3];
      for (int i = 0; i < alive; ++i) {
        if (!StartSession(context, &sessions[i], size.width, size.height)) return;
      }
      for (int i = 0; i < alive; ++i) {
        if (!Draw(context, sessions[i], bench, 0.04 * cycle)) return;
      }
      // The middle one first, then the first, then the last.
      for (const int i : {1, 0, 2}) {
        if (i >= alive) continue;
        context.Call("DestroyInstance");
        if (!sessions[i].End()) return context.Fail("DestroyInstance succeeds", "it failed");
      }
    }
  }
};

CHECK_REGISTER(InstanceLife);

}  // namespace
}  // namespace plughost::check
