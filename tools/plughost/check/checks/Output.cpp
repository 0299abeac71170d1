// What a module draws is a picture a host can use: in an RGBA16F framebuffer, which keeps what an
// 8-bit one would clamp, every channel is finite and alpha is within 0 to 1; and the module draws
// into the framebuffer it is handed. The framebuffer is filled with an unlikely colour before
// each frame, then with another before the next: a module that leaves every pixel of the
// viewport as it was both times drew somewhere else (the default framebuffer, one of its own).
// At the defaults, and with each float-valued parameter at each end of what it takes.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/plughost/check/rig/DrawingRig.h"
#include "tools/plughost/check/rig/Registry.h"
#include "tools/plughost/check/rig/Values.h"

namespace plughost::check {
namespace {

constexpr std::uint32_t kWidth = 64, kHeight = 48;
// Two colours no module is likely to draw, one before each of two frames.
constexpr float kPrefills[2][4] = {{0.123f, 0.456f, 0.789f, 0.321f}, {0.9f, 0.1f, 0.7f, 0.6f}};

struct Setting {
  const client::ParameterInfo* parameter = nullptr;  // null: the defaults
  float value = 0.0f;
};

// The defaults, then each float-valued parameter at the lowest and highest value it takes.
std::vector<Setting> Settings(CheckContext& context) {
  std::vector<Setting> settings = {Setting{}};
  for (const client::ParameterInfo& parameter : context.Module().Parameters()) {
    if (parameter.textValued) continue;
    const std::vector<float> values = TakenValues(parameter, kLowestLevel, context.Rng());
    if (values.empty()) continue;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    settings.push_back({&parameter, *low});
    if (*high != *low) settings.push_back({&parameter, *high});
  }
  return settings;
}

std::string SettingText(const Setting& setting) {
  if (!setting.parameter) return "at the defaults";
  return "with " + setting.parameter->name + " = " + Number(setting.value);
}

// Draws one frame over `prefill`; false after failing the check. `unchanged` is cleared when
// any pixel differs from what the framebuffer held before.
bool DrawOver(CheckContext& context, client::InstanceSession& session, DrawingRig& bench,
              const float prefill[4], const Setting& setting, bool* unchanged) {
  bench.Fill(prefill);
  const std::vector<float> before = bench.FloatPixels();
  if (!DrawClean(context, session, bench, 1.0)) return false;
  const std::vector<float> after = bench.FloatPixels();
  const std::string unusable = FirstUnusable(after, bench.TargetWidth());
  if (!unusable.empty()) {
    context.Fail("finite channels and alpha within 0 to 1 in an RGBA16F framebuffer",
                 unusable + " " + SettingText(setting));
    return false;
  }
  for (std::size_t i = 0; i < after.size() && *unchanged; ++i) *unchanged = after[i] == before[i];
  return true;
}

bool DrawWith(CheckContext& context, const Setting& setting) {
  context.Begin();
  RigShape shape;
  shape.width = kWidth;
  shape.height = kHeight;
  shape.format = glcontext::ColorFormat::kRGBA16F;
  DrawingRig bench;
  client::InstanceSession session;
  if (!StartOnBench(context, shape, &bench, &session)) return false;
  if (setting.parameter) {
    context.Call(WriteCall(*setting.parameter, setting.value));
    session.WriteFloat(setting.parameter->id, setting.value);
  }
  bool unchanged = true;
  for (const auto& prefill : kPrefills) {
    if (!DrawOver(context, session, bench, prefill, setting, &unchanged)) return false;
  }
  if (!unchanged) return true;
  context.Fail("DrawFrame draws into the framebuffer it is handed (FrameInput's hostFramebuffer)",
               "drew nothing into the framebuffer it was handed: every pixel kept the colour "
               "filled in before each of two frames, " +
                   SettingText(setting));
  return false;
}

class Output final : public Check {
 public:
  CheckInfo Info() const override {
    return {"output", "output", 3, "frames are finite, alpha within 0 to 1, in the host's target",
            true};
  }
  void Run(CheckContext& context) const override {
    for (const Setting& setting : Settings(context)) {
      if (!DrawWith(context, setting)) return;
    }
  }
};

CHECK_REGISTER(Output);

}  // namespace
}  // namespace plughost::check
