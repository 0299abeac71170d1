// The same input, host time and settings give the same pixels: drawn twice by one instance, and
// once by a second instance alive beside it. At the defaults, and from level 4 with random
// settings too (level - 3 sets of them, from the seed); from level 6 at 320x240.
#include "tools/plughost/check/rig/DrawingRig.h"
#include "tools/plughost/check/rig/Registry.h"
#include "tools/plughost/check/rig/Values.h"

namespace plughost::check {
namespace {

constexpr double kTime = 1.25;

class Determinism final : public Check {
 public:
  CheckInfo Info() const override {
    return {"determinism", "frames", 3, "the same frame twice and in two instances", true};
  }
  std::string Intensity(int level) const override {
    return std::to_string(level >= 4 ? level - 3 : 0) + " random settings" +
           (level >= 6 ? ", 320x240" : ", 64x48");
  }
  void Run(CheckContext& context) const override {
    const int randomSets = context.Level() >= 4 ? context.Level() - 3 : 0;
    for (int set = 0; set <= randomSets; ++set) {
      const Settings settings =
          set == 0 ? Settings() : RandomSettings(context.Module().Parameters(), context.Rng());
      if (!Compare(context, settings)) return;
    }
  }

 private:
  static bool Compare(CheckContext& context, const Settings& settings) {
    const std::uint32_t width = context.Level() >= 6 ? 320 : 64;
    const std::uint32_t height = context.Level() >= 6 ? 240 : 48;
    context.Begin();
    DrawingRig bench;
    if (!MakeRig(context, width, height, &bench)) return false;
    client::InstanceSession sessions[2];
    std::vector<std::uint8_t> pictures[3];
    for (int draw = 0; draw < 3; ++draw) {
      client::InstanceSession& session = sessions[draw == 2 ? 1 : 0];
      if (!session.Active()) {
        if (!StartSession(context, &session, width, height)) return false;
        for (const auto& [parameter, value] : settings) {
          context.Call(WriteCall(*parameter, value));
          session.WriteFloat(parameter->id, value);
        }
      }
      if (!Draw(context, session, bench, kTime)) return false;
      pictures[draw] = bench.Pixels();
      if (draw == 0) continue;
      const std::string difference = PixelDifference(pictures[0], pictures[draw], width);
      if (difference.empty()) continue;
      context.Fail(draw == 1 ? "the same pixels from the same instance drawn again"
                             : "the same pixels from a second instance",
                   difference);
      return false;
    }
    return true;
  }
};

CHECK_REGISTER(Determinism);

}  // namespace
}  // namespace plughost::check
