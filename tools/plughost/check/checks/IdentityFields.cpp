// The identifier and the name in the module's info record end within their fields (4 and 16
// bytes; a full field needs no terminator) and are printable ASCII, not empty. A host shows and
// stores both; an identifier shorter than four characters is allowed but unusual (a warning).
#include <cstring>

#include "tools/plughost/check/rig/Registry.h"

namespace plughost::check {
namespace {

// Empty when `field` holds a non-empty printable text that ends within it; else what is wrong.
std::string FieldFault(const char* field, std::size_t width, std::size_t* length) {
  *length = 0;
  while (*length < width && field[*length] != '\0') ++*length;
  if (*length == 0) return "empty";
  for (std::size_t i = 0; i < *length; ++i) {
    const unsigned char c = static_cast<unsigned char>(field[i]);
    if (c < 0x20 || c > 0x7E) {
      return "byte " + std::to_string(i) + " is " + std::to_string(c) + ", not printable ASCII";
    }
  }
  return "";
}

class IdentityFields final : public Check {
 public:
  CheckInfo Info() const override {
    return {"identity-fields", "identity", 1,
            "identifier and name end within their fields and are printable", false};
  }
  void Run(CheckContext& context) const override {
    context.Call("QueryInfo");
    const HostWord answer = context.Module().Call(FunctionCode::QueryInfo);
    if (answer == 0 || answer == kFailureWord) {
      context.Fail("an info record", "QueryInfo answered no record");
      return;
    }
    PluginInfoPart info;
    std::memcpy(&info, reinterpret_cast<const void*>(answer), sizeof info);
    std::size_t length = 0;
    const std::string identifier = FieldFault(info.identifier, sizeof info.identifier, &length);
    if (!identifier.empty()) {
      context.Fail("a printable identifier of 1 to 4 characters",
                   "the identifier is " + identifier);
      return;
    }
    const bool shortIdentifier = length < sizeof info.identifier;
    const std::string name = FieldFault(info.name, sizeof info.name, &length);
    if (!name.empty()) {
      context.Fail("a printable name of 1 to 16 characters", "the name is " + name);
      return;
    }
    if (shortIdentifier) {
      context.Warn("the identifier has fewer than 4 characters; hosts tell modules apart by it");
    }
  }
};

CHECK_REGISTER(IdentityFields);

}  // namespace
}  // namespace plughost::check
