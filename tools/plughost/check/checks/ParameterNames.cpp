// Every parameter has a name, and no two share one: a host lists parameters and saves their
// values by name.
#include <set>

#include "tools/plughost/check/rig/Registry.h"

namespace plughost::check {
namespace {

class ParameterNames final : public Check {
 public:
  CheckInfo Info() const override {
    return {"parameter-names", "parameters", 1, "parameter names are unique and not empty", false};
  }
  void Run(CheckContext& context) const override {
    std::set<std::string> seen;
    for (const client::ParameterInfo& parameter : context.Module().Parameters()) {
      context.Call("QueryParameterName " + std::to_string(parameter.id));
      if (parameter.name.empty()) {
        context.Fail("parameter " + std::to_string(parameter.id) + " has a name",
                     "its name is empty or missing");
        return;
      }
      if (!seen.insert(parameter.name).second) {
        context.Fail("a name no other parameter has", "parameter " + std::to_string(parameter.id) +
                                                          " is named \"" + parameter.name +
                                                          "\" like an earlier one");
        return;
      }
    }
  }
};

CHECK_REGISTER(ParameterNames);

}  // namespace
}  // namespace plughost::check
