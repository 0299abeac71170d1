// A new instance reads back every parameter at its declared default, also while another instance
// holds other values: values belong to their instance, not to the module.
#include "tools/plughost/check/rig/DrawingRig.h"
#include "tools/plughost/check/rig/Registry.h"
#include "tools/plughost/check/rig/Values.h"

namespace plughost::check {
namespace {

// False after failing the check when a value of `session` is not its default.
bool AtDefaults(CheckContext& context, const client::InstanceSession& session) {
  for (const client::ParameterInfo& parameter : context.Module().Parameters()) {
    context.Call(ReadCall(parameter));
    float value = 0.0f;
    std::string text;
    if (!session.ReadValue(parameter, &value, &text)) {
      context.Fail(parameter.name + " reads back", "ReadParameter failed");
      return false;
    }
    const bool same =
        parameter.textValued ? text == parameter.defaultText : value == parameter.defaultValue;
    if (!same) {
      context.Fail(parameter.name + " starts at its default " +
                       (parameter.textValued ? "\"" + parameter.defaultText + "\""
                                             : Number(parameter.defaultValue)),
                   "it reads " + (parameter.textValued ? "\"" + text + "\"" : Number(value)));
      return false;
    }
  }
  return true;
}

class StartsAtDefaults final : public Check {
 public:
  CheckInfo Info() const override {
    return {"starts-at-defaults", "parameters", 2, "a new instance holds every default", true};
  }
  void Run(CheckContext& context) const override {
    if (context.Module().Parameters().empty()) return context.Skip("the module has no parameters");
    client::InstanceSession first, second;
    if (!StartSession(context, &first, 64, 48) || !AtDefaults(context, first)) return;
    // Every other value written to the first, then a second instance made beside it.
    for (const client::ParameterInfo& parameter : context.Module().Parameters()) {
      if (parameter.textValued) {
        context.Call(WriteTextCall(parameter, "changed"));
        first.WriteText(parameter.id, "changed");
      } else {
        const float other = parameter.defaultValue == parameter.rangeMaximum
                                ? parameter.rangeMinimum
                                : parameter.rangeMaximum;
        context.Call(WriteCall(parameter, other));
        first.WriteFloat(parameter.id, other);
      }
    }
    if (!StartSession(context, &second, 64, 48)) return;
    AtDefaults(context, second);
  }
};

CHECK_REGISTER(StartsAtDefaults);

}  // namespace
}  // namespace plughost::check
