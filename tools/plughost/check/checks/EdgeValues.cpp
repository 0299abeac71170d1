// Values from the edge do no harm: each float-valued parameter is written 0, 1, values beyond
// its range, NaN and the infinities (from level 5 also -0, a subnormal and the largest floats),
// and two frames are drawn after each. The write may be refused; DrawFrame must still succeed with
// no GL error, and nothing may crash. Then the parameter is written its default and a few more
// frames drawn: read back from an RGBA16F framebuffer, they must be usable again (OddValues.h).
// From level 7 every parameter at the same value together.
#include "tools/plughost/check/rig/DrawingRig.h"
#include "tools/plughost/check/rig/OddValues.h"
#include "tools/plughost/check/rig/Registry.h"
#include "tools/plughost/check/rig/Values.h"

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
  // A fresh instance with `value` written to each of `chosen`, two frames drawn; then each
  // written its default and ordinary frames drawn.
  static bool DrawWith(CheckContext& context,
                       const std::vector<const client::ParameterInfo*>& chosen, float value) {
    context.Begin();
    DrawingRig bench;
    client::InstanceSession session;
    if (!StartOnBench(context, ReadableShape(), &bench, &session)) return false;
    for (const client::ParameterInfo* parameter : chosen)
      Write(context, session, *parameter, value);
    const std::string written = chosen.size() == 1 ? WriteCall(*chosen.front(), value)
                                                   : "every parameter written " + Number(value);
    OrdinaryClock clock;
    for (int frame = 0; frame < 2; ++frame) {
      if (!DrawOdd(context, session, bench, clock.Next(), written)) return false;
    }
    for (const client::ParameterInfo* parameter : chosen) {
      Write(context, session, *parameter, parameter->defaultValue);
    }
    return DrawOrdinaryAfter(context, session, bench, clock, written, kMend);
  }

  static void Write(CheckContext& context, client::InstanceSession& session,
                    const client::ParameterInfo& parameter, float value) {
    context.Call(WriteCall(parameter, value));
    session.WriteFloat(parameter.id, value);
    context.Call(ReadCall(parameter));
    float read = 0.0f;
    std::string text;
    session.ReadValue(parameter, &read, &text);
  }

  static constexpr const char* kMend =
      "the default written back, the module still draws from what the value left behind: refuse "
      "or clamp a value that is not finite or beyond the range before it reaches anything kept "
      "from frame to frame";
};

CHECK_REGISTER(EdgeValues);

}  // namespace
}  // namespace plughost::check
