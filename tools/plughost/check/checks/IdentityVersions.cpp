// The versions in the module's answers: the interface version's major number is the one this
// host speaks (2), since a module of another major version lays out its records and codes
// otherwise and no host of this interface can drive it. A module without extended info, or with
// a version of its own of 0.0, is a warning: hosts show that version and authors tell their
// builds apart by it.
#include "tools/plughost/check/rig/Registry.h"

namespace plughost::check {
namespace {

constexpr std::uint32_t kInterfaceMajor = 2;

std::string VersionText(std::uint32_t major, std::uint32_t minor) {
  return std::to_string(major) + "." + std::to_string(minor);
}

class IdentityVersions final : public Check {
 public:
  CheckInfo Info() const override {
    return {"identity-versions", "identity", 1,
            "the interface version is one this host speaks; the module has a version", false};
  }
  void Run(CheckContext& context) const override {
    context.Call("QueryInfo");
    const client::ModuleIdentity& id = context.Module().Identity();
    if (id.interfaceMajor != kInterfaceMajor) {
      return context.Fail("interface version " + std::to_string(kInterfaceMajor) + ".x",
                          "interface version " + VersionText(id.interfaceMajor, id.interfaceMinor));
    }
    context.Call("QueryExtendedInfo");
    if (!id.hasExtendedInfo) {
      return context.Warn("no extended info: hosts show its version, description and about texts");
    }
    if (id.pluginMajor == 0 && id.pluginMinor == 0) {
      context.Warn("the module's own version is 0.0: hosts show it, and it tells builds apart");
    }
  }
};

CHECK_REGISTER(IdentityVersions);

}  // namespace
}  // namespace plughost::check
