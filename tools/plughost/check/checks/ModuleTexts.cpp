// The texts a module hands a host without an instance stay within bounds. The extended info's
// description and about texts, answered by pointer, end within 4096 bytes and hold no control
// character: a host shows them as they are. FetchSharedText, which copies a parameter's text into
// the host's buffer, is sent buffers of several sizes (0 and a null buffer must be refused) with
// guard bytes after them, for every parameter and one id past the last: nothing may be written
// past the size given. FetchInstanceText needs an instance, so instance-texts sends it the same.
#include "tools/plughost/check/rig/Registry.h"
#include "tools/plughost/check/rig/TextBuffers.h"

namespace plughost::check {
namespace {

constexpr std::size_t kLongestInfoText = 4096;

class ModuleTexts final : public Check {
 public:
  CheckInfo Info() const override {
    return {"module-texts", "identity", 1,
            "info texts are printable; shared texts stay within the host's buffer", false};
  }
  std::string Intensity(int level) const override {
    (void)level;
    return "buffers of " + FetchSizesText();
  }
  void Run(CheckContext& context) const override {
    if (!ExtendedTexts(context)) return;
    const auto count = static_cast<std::uint32_t>(context.Module().Parameters().size());
    for (std::uint32_t id = 0; id <= count; ++id) {
      context.Begin();
      if (!FetchAllSizes(context, FunctionCode::FetchSharedText, id, nullptr)) return;
    }
  }

 private:
  static bool ExtendedTexts(CheckContext& context) {
    context.Call("QueryExtendedInfo");
    const HostWord answer = context.Module().Call(FunctionCode::QueryExtendedInfo);
    if (answer == 0 || answer == kFailureWord) return true;  // no extended info to read
    const auto* extended = reinterpret_cast<const PluginExtendedInfoPart*>(answer);
    const std::pair<const char*, const char*> texts[] = {{"description", extended->description},
                                                         {"about text", extended->about}};
    for (const auto& [name, text] : texts) {
      if (!text) continue;
      const std::string fault = TextFault(text, kLongestInfoText);
      if (fault.empty()) continue;
      context.Fail(std::string("the extended info's ") + name + " ends within " +
                       std::to_string(kLongestInfoText) + " bytes, printable",
                   fault);
      return false;
    }
    return true;
  }
};

CHECK_REGISTER(ModuleTexts);

}  // namespace
}  // namespace plughost::check
