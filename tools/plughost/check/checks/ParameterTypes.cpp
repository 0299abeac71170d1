// Every parameter is of a type a host knows: boolean, float, option, text or alt text. A host
// cannot offer a control, or even know whether the value is a float or a text, for any other.
#include "tools/plughost/check/rig/Registry.h"

namespace plughost::check {
namespace {

bool Known(std::uint32_t type) {
  return type == ParamTypeBoolean || type == ParamTypeUnitFloat || type == ParamTypeOption ||
         type == ParamTypeText || type == ParamTypeAltText;
}

class ParameterTypes final : public Check {
 public:
  CheckInfo Info() const override {
    return {"parameter-types", "parameters", 1, "every parameter type is one a host knows", false};
  }
  void Run(CheckContext& context) const override {
    for (const client::ParameterInfo& parameter : context.Module().Parameters()) {
      context.Call("QueryParameterType " + std::to_string(parameter.id));
      if (!Known(parameter.type)) {
        context.Fail("boolean (0), float (10), option (11), alt text (14) or text (100)",
                     parameter.name + " is of type " + std::to_string(parameter.type));
        return;
      }
    }
  }
};

CHECK_REGISTER(ParameterTypes);

}  // namespace
}  // namespace plughost::check
