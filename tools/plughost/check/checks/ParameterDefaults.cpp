// Every float-valued parameter's range and default make sense together: the range is finite and
// not reversed, the default is finite and inside it, a boolean's default is 0 or 1, an option's
// default is one of its elements' values. A host starts its controls at the defaults. A range
// query answered with failure leaves the host assuming 0 to 1: a warning naming the parameter.
#include <cmath>

#include "tools/plughost/check/rig/Registry.h"

namespace plughost::check {
namespace {

// Empty when the default and range of `p` agree; else what a host would find wrong.
std::pair<std::string, std::string> Fault(const client::ParameterInfo& p) {
  const std::string range = Number(p.rangeMinimum) + " to " + Number(p.rangeMaximum);
  if (!std::isfinite(p.rangeMinimum) || !std::isfinite(p.rangeMaximum) ||
      p.rangeMaximum < p.rangeMinimum) {
    return {"a finite range from a minimum to a maximum no smaller", "the range is " + range};
  }
  const std::string value = "the default is " + Number(p.defaultValue);
  if (!std::isfinite(p.defaultValue)) return {"a finite default", value};
  if (p.defaultValue < p.rangeMinimum || p.defaultValue > p.rangeMaximum) {
    return {"a default within " + range, value};
  }
  if (p.type == ParamTypeBoolean && p.defaultValue != 0.0f && p.defaultValue != 1.0f) {
    return {"a boolean default of 0 or 1", value};
  }
  if (p.type == ParamTypeOption && !p.elements.empty()) {
    for (const client::ElementInfo& element : p.elements) {
      if (element.value == p.defaultValue) return {};
    }
    return {"a default equal to one of its elements' values", value};
  }
  return {};
}

class ParameterDefaults final : public Check {
 public:
  CheckInfo Info() const override {
    return {"parameter-defaults", "parameters", 1, "defaults are finite and within their range",
            false};
  }
  void Run(CheckContext& context) const override {
    for (const client::ParameterInfo& parameter : context.Module().Parameters()) {
      if (parameter.textValued) continue;
      context.Call("QueryParameterDefault, QueryParameterRange " + std::to_string(parameter.id));
      if (!parameter.rangeAnswered) {
        context.Warn("QueryParameterRange " + std::to_string(parameter.id) + " (" + parameter.name +
                     ") answered failure: a host assumes a range of 0 to 1");
      }
      const auto [expected, actual] = Fault(parameter);
      if (!expected.empty()) {
        context.Fail(parameter.name + ": " + expected, actual);
        return;
      }
    }
  }
};

CHECK_REGISTER(ParameterDefaults);

}  // namespace
}  // namespace plughost::check
