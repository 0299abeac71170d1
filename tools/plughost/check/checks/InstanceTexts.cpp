// FetchInstanceText copies a parameter's text of one instance into the host's buffer, and stays
// within it: sent buffers of several sizes (0 and a null buffer must be refused) with guard
// bytes after them, for every parameter and one id past the last, on a live instance. The same
// rule as module-texts holds for FetchSharedText; this one needs an instance, hence GL.
#include "tools/plughost/check/rig/DrawingRig.h"
#include "tools/plughost/check/rig/Registry.h"
#include "tools/plughost/check/rig/TextBuffers.h"

namespace plughost::check {
namespace {

class InstanceTexts final : public Check {
 public:
  CheckInfo Info() const override {
    return {"instance-texts", "records", 2, "instance texts stay within the host's buffer", true};
  }
  std::string Intensity(int level) const override {
    (void)level;
    return "buffers of " + FetchSizesText();
  }
  void Run(CheckContext& context) const override {
    const auto count = static_cast<std::uint32_t>(context.Module().Parameters().size());
    for (std::uint32_t id = 0; id <= count; ++id) {
      context.Begin();
      client::InstanceSession session;
      if (!StartSession(context, &session, 64, 48)) return;
      if (!FetchAllSizes(context, FunctionCode::FetchInstanceText, id, session.Handle())) return;
    }
  }
};

CHECK_REGISTER(InstanceTexts);

}  // namespace
}  // namespace plughost::check
