// A parameter's display text ends within the buffer a host copies it from: 16 bytes for a
// float-valued parameter (15 characters and the terminator), and holds no control characters.
// Asked at the default and after each value the parameter takes, and from level 5 after values
// from the edge, where "%f" of a large value runs long.
#include "tools/plughost/check/rig/DrawingRig.h"
#include "tools/plughost/check/rig/Registry.h"
#include "tools/plughost/check/rig/TextBuffers.h"
#include "tools/plughost/check/rig/Values.h"

namespace plughost::check {
namespace {

constexpr std::size_t kFloatDisplayBytes = 16;
constexpr std::size_t kTextDisplayBytes = 65536;

class DisplayText final : public Check {
 public:
  CheckInfo Info() const override {
    return {"display-text", "parameters", 2, "display texts end within their buffer", true};
  }
  std::string Intensity(int level) const override {
    return level >= 5 ? "taken values and values from the edge" : "taken values";
  }
  void Run(CheckContext& context) const override {
    if (context.Module().Parameters().empty()) return context.Skip("the module has no parameters");
    for (const client::ParameterInfo& parameter : context.Module().Parameters()) {
      context.Begin();
      client::InstanceSession session;
      if (!StartSession(context, &session, 64, 48)) return;
      if (!Ask(context, session, parameter)) return;
      if (parameter.textValued) continue;
      std::vector<float> values = TakenValues(parameter, context.Level(), context.Rng());
      if (context.Level() >= 5) {
        const std::vector<float> edges = EdgeValues(parameter, context.Level());
        values.insert(values.end(), edges.begin(), edges.end());
      }
      for (const float value : values) {
        context.Call(WriteCall(parameter, value));
        session.WriteFloat(parameter.id, value);
        if (!Ask(context, session, parameter)) return;
      }
    }
  }

 private:
  static bool Ask(CheckContext& context, client::InstanceSession& session,
                  const client::ParameterInfo& parameter) {
    context.Call("QueryParameterDisplay " + std::to_string(parameter.id));
    // Through plugMain itself: the session's DisplayText would cut the text short.
    const HostWord answer =
        context.Module().Call(FunctionCode::QueryParameterDisplay, parameter.id, session.Handle());
    if (answer == 0 || answer == kFailureWord) return true;  // no display text offered
    const std::size_t limit = parameter.textValued ? kTextDisplayBytes : kFloatDisplayBytes;
    const std::string fault = TextFault(reinterpret_cast<const char*>(answer), limit);
    if (fault.empty()) return true;
    context.Fail(parameter.name + "'s display text ends within " + std::to_string(limit) +
                     " bytes, printable",
                 fault);
    return false;
  }
};

CHECK_REGISTER(DisplayText);

}  // namespace
}  // namespace plughost::check
