// Every option parameter lists at least one element, each with a name (what a host shows in its
// menu) and a finite value of its own.
#include <cmath>
#include <set>

#include "tools/plughost/check/rig/Registry.h"

namespace plughost::check {
namespace {

class OptionElements final : public Check {
 public:
  CheckInfo Info() const override {
    return {"option-elements", "parameters", 1, "option parameters list named elements", false};
  }
  void Run(CheckContext& context) const override {
    // Set once any option parameter is seen; a module without one is skipped rather than passed.
    bool any = false;
    for (const client::ParameterInfo& parameter : context.Module().Parameters()) {
      if (parameter.type != ParamTypeOption) continue;
      any = true;
      context.Call("QueryElementCount " + std::to_string(parameter.id));
      // Each failure returns at once, so only the first fault in the parameter list is reported.
      if (parameter.elements.empty()) {
        context.Fail(parameter.name + " lists its elements", "it lists none");
        return;
      }
      // Values must differ only within one parameter; a fresh set per parameter lets two options
      // share values.
      std::set<float> values;
      for (std::size_t i = 0; i < parameter.elements.size(); ++i) {
        const client::ElementInfo& element = parameter.elements[i];
        const std::string which = parameter.name + " element " + std::to_string(i);
        context.Call("QueryElementName, QueryElementValue " + std::to_string(parameter.id) + "." +
                     std::to_string(i));
        if (element.name.empty()) {
          context.Fail(which + " has a name", "its name is empty or missing");
          return;
        }
        // The finiteness test runs first, so a NaN never reaches the set, whose ordering NaN would
        // break. For element values 0, 1, 1, the third insert returns false and element 2 fails.
        if (!std::isfinite(element.value) || !values.insert(element.value).second) {
          context.Fail(which + " has a finite value no other element has",
                       "its value is " + Number(element.value));
          return;
        }
      }
    }
    if (!any) context.Skip("the module has no option parameter");
  }
};

CHECK_REGISTER(OptionElements);

}  // namespace
}  // namespace plughost::check
