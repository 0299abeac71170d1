// Both entry points are exported: plugMain (without it the module does not load at all) and
// SetLogCallback, without which the module cannot tell a host anything.
#include "tools/plughost/check/rig/Registry.h"

namespace plughost::check {
namespace {

class EntryPoints final : public Check {
 public:
  CheckInfo Info() const override {
    return {"entry-points", "loading", 1, "plugMain and SetLogCallback are exported", false};
  }
  void Run(CheckContext& context) const override {
    if (!context.Module().HasLogCallback()) {
      context.Warn("SetLogCallback is not exported: the module cannot log to a host");
    }
  }
};

CHECK_REGISTER(EntryPoints);

}  // namespace
}  // namespace plughost::check
