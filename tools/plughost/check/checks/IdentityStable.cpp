// The module gives the same answers every time it is asked: its info and extended records, its
// capabilities and its whole parameter catalogue, read twice more after loading and compared
// with what the host read at load. A host may ask at any time and keeps what it first read.
#include "tools/plughost/check/rig/ModuleAnswers.h"
#include "tools/plughost/check/rig/Registry.h"

namespace plughost::check {
namespace {

// The catalogue as PluginModule read it at load, in the words of ReadAnswers.
std::string LoadedName(const client::PluginModule& module, std::uint32_t id) {
  const auto& parameters = module.Parameters();
  return id < parameters.size() ? "\"" + parameters[id].name + "\"" : "(none)";
}

class IdentityStable final : public Check {
 public:
  CheckInfo Info() const override {
    return {"identity-stable", "identity", 1, "the same answers every time they are asked", false};
  }
  void Run(CheckContext& context) const override {
    const client::PluginModule& module = context.Module();
    context.Call("every identity and parameter query, twice");
    const Answers first = ReadAnswers(module);
    const Answers second = ReadAnswers(module);
    std::string query, was, now;
    if (FirstDifference(first, second, &query, &was, &now)) {
      context.Fail(Answered(query, was) + " again", "the second time: " + now);
      return;
    }
    for (std::uint32_t id = 0; id < module.Parameters().size(); ++id) {
      for (const auto& [asked, answer] : first) {
        if (asked != "QueryParameterName " + std::to_string(id)) continue;
        if (answer != LoadedName(module, id)) {
          context.Fail(asked + " answers " + LoadedName(module, id) + " as at load",
                       "it now answers " + answer);
          return;
        }
      }
    }
  }
};

CHECK_REGISTER(IdentityStable);

}  // namespace
}  // namespace plughost::check
