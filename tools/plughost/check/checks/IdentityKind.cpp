// The plugin type agrees with the input counts: an effect takes at least one input, a source
// none; the maximum is not below the minimum. A host picks the slot it offers a module by its
// type and feeds it by its counts; when they disagree it cannot do both.
#include "client/ModuleKind.h"
#include "tools/plughost/check/Registry.h"

namespace plughost::check {
namespace {

class IdentityKind final : public Check {
 public:
  CheckInfo Info() const override {
    return {"identity-kind", "identity", 1, "the plugin type agrees with the input counts", false};
  }
  void Run(CheckContext& context) const override {
    context.Call("QueryInfo");
    context.Call("QueryCapability minimum inputs, maximum inputs");
    const client::ModuleIdentity& id = context.Module().Identity();
    const std::string counts =
        std::to_string(id.minimumInputs) + " to " + std::to_string(id.maximumInputs) + " inputs";
    const std::string said = client::PluginTypeName(id.pluginType) + " with " + counts;
    if (id.maximumInputs < id.minimumInputs) {
      context.Fail("a maximum of inputs no smaller than the minimum", said);
    } else if (id.pluginType == kPluginTypeEffect && id.minimumInputs == 0) {
      context.Fail("an effect takes at least one input", said);
    } else if (id.pluginType == kPluginTypeSource && id.maximumInputs != 0) {
      context.Fail("a source takes no input", said);
    } else if (id.pluginType != kPluginTypeEffect && id.pluginType != kPluginTypeSource) {
      context.Fail("plugin type 0 (effect) or 1 (source)", said);
    }
  }
};

CHECK_REGISTER(IdentityKind);

}  // namespace
}  // namespace plughost::check
