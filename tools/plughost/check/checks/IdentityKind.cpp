// The plugin type agrees with the input counts: an effect takes at least one input, a source
// none; the maximum is not below the minimum. A host picks the slot it offers a module by its
// type and feeds it by its counts; when they disagree it cannot do both. Every host also asks
// for the base capability: a module that answers anything but 1 gets a warning, as a host may
// refuse it (optional may be 0: it is a plain no).
#include "client/ModuleKind.h"
#include "tools/plughost/check/rig/Registry.h"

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
    context.Call("QueryCapability base");
    const HostWord base = context.Module().Call(FunctionCode::QueryCapability,
                                                static_cast<HostWord>(Capability::Base));
    if (static_cast<std::uint32_t>(base) != 1) {
      context.Warn("QueryCapability 5 (base) answered " + Word(base) +
                   ", not 1: a host takes the module to lack the base capability and may refuse "
                   "it");
    }
  }
};

CHECK_REGISTER(IdentityKind);

}  // namespace
}  // namespace plughost::check
