// A function code the module does not know is answered with the failure word and nothing else:
// a host of a later interface version sends codes this module has never heard of.
#include <cstdio>

#include "tools/plughost/check/rig/Registry.h"

namespace plughost::check {
namespace {

class UnknownCode final : public Check {
 public:
  CheckInfo Info() const override {
    return {"unknown-code", "loading", 1, "unknown function codes answer the failure word", false};
  }
  std::string Intensity(int level) const override {
    return std::to_string(kFixed + RandomCodes(level)) + " codes";
  }
  void Run(CheckContext& context) const override {
    std::vector<std::uint32_t> codes = {1000u, 0xFFFFu, 0x7FFFFFFFu, 0xFFFFFFFFu};
    for (int i = 0; i < RandomCodes(context.Level()); ++i) {
      codes.push_back(1000u + context.Rng().Below(0x7FFFFFFFu));
    }
    for (const std::uint32_t code : codes) {
      context.Begin();
      char call[64];
      std::snprintf(call, sizeof call, "plugMain code %u, input 0, no instance", code);
      context.Call(call);
      const HostWord answer = context.Module().CallRaw(code, 0, nullptr);
      if (static_cast<std::uint32_t>(answer) != kFailure) {
        char got[32];
        std::snprintf(got, sizeof got, "0x%016llX", static_cast<unsigned long long>(answer));
        context.Fail("the failure word 0xFFFFFFFF", got);
        return;
      }
    }
  }

 private:
  static constexpr int kFixed = 4;
  static int RandomCodes(int level) { return level >= 5 ? level * 10 : 0; }
};

CHECK_REGISTER(UnknownCode);

}  // namespace
}  // namespace plughost::check
