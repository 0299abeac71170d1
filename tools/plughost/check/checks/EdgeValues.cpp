// Values from the edge do no harm: each float-valued parameter is written 0, 1, values beyond
// its range, NaN and the infinities (from level 5 also -0, a subnormal and the largest floats),
// and a frame is drawn after each. The write may be refused; DrawFrame must still succeed with
// no GL error, and nothing may crash. From level 7 every parameter at the same value together.
#include "tools/plughost/check/FrameBench.h"
#include "tools/plughost/check/Registry.h"
#include "tools/plughost/check/Values.h"

namespace plughost::check {
namespace {

class EdgeValues final : public Check {
 public:
  CheckInfo Info() const override {
    return {"edge-values", "frames", 3, "NaN, infinities and values out of range do no harm", true};
  }
  std::string Intensity(int level) const override {
    client::ParameterInfo any;
    std::string text = std::to_string(check::EdgeValues(any, level).size()) + " values";
    return level >= 7 ? text + ", also all parameters together" : text;
  }
  void Run(CheckContext& context) const override {
    const auto& parameters = context.Module().Parameters();
    bool any = false;
    for (const client::ParameterInfo& parameter : parameters) {
      if (parameter.textValued) continue;
      any = true;
      for (const float value : check::EdgeValues(parameter, context.Level())) {
        if (!DrawWith(context, {&parameter}, value)) return;
      }
    }
    if (!any) return context.Skip("the module has no float-valued parameter");
    if (context.Level() < 7) return;
    std::vector<const client::ParameterInfo*> all;
    for (const client::ParameterInfo& parameter : parameters) {
      if (!parameter.textValued) all.push_back(&parameter);
    }
    for (const float value : check::EdgeValues(*all.front(), context.Level())) {
      if (!DrawWith(context, all, value)) return;
    }
  }

 private:
  // A fresh instance with `value` written to each of `chosen`, one frame drawn.
  static bool DrawWith(CheckContext& context,
                       const std::vector<const client::ParameterInfo*>& chosen, float value) {
    context.Begin();
    FrameBench bench;
    if (!MakeBench(context, 64, 48, &bench)) return false;
    client::InstanceSession session;
    if (!StartSession(context, &session, 64, 48)) return false;
    for (const client::ParameterInfo* parameter : chosen) {
      context.Call(WriteCall(*parameter, value));
      session.WriteFloat(parameter->id, value);
      context.Call(ReadCall(*parameter));
      float read = 0.0f;
      std::string text;
      session.ReadValue(*parameter, &read, &text);
    }
    const std::string written = chosen.size() == 1 ? WriteCall(*chosen.front(), value)
                                                   : "every parameter written " + Number(value);
    if (!Draw(context, session, bench, 0.5, written)) return false;
    if (!session.GLErrors().empty()) {
      context.Fail("no GL error after DrawFrame", session.GLErrors());
      return false;
    }
    return true;
  }
};

CHECK_REGISTER(EdgeValues);

}  // namespace
}  // namespace plughost::check
