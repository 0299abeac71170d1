// The module gives the same answers every time it is asked: its info and extended records, its
// capabilities and its whole parameter catalogue, read twice more after loading and compared
// with what the host read at load. A host may ask at any time and keeps what it first read.
#include <cstdio>
#include <cstring>

#include "tools/plughost/check/Registry.h"

namespace plughost::check {
namespace {

std::string Word(HostWord word) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(word));
  return text;
}

std::string TextAt(HostWord word) {
  if (word == 0 || word == kFailureWord) return "(none)";
  const char* text = reinterpret_cast<const char*>(word);
  return "\"" + std::string(text, strnlen(text, 4096)) + "\"";
}

using Answers = std::vector<std::pair<std::string, std::string>>;

void ReadRecords(const client::PluginModule& module, Answers* answers) {
  const HostWord info = module.Call(FunctionCode::QueryInfo);
  std::string bytes = "(none)";
  if (info != 0 && info != kFailureWord) {
    const auto* part = reinterpret_cast<const PluginInfoPart*>(info);
    bytes = std::to_string(part->interfaceMajor) + "." + std::to_string(part->interfaceMinor) +
            " " + std::string(part->identifier, strnlen(part->identifier, 4)) + " " +
            std::string(part->name, strnlen(part->name, 16)) + " type " +
            std::to_string(part->pluginType);
  }
  answers->emplace_back("QueryInfo", bytes);
  const HostWord extended = module.Call(FunctionCode::QueryExtendedInfo);
  std::string text = "(none)";
  if (extended != 0 && extended != kFailureWord) {
    const auto* part = reinterpret_cast<const PluginExtendedInfoPart*>(extended);
    text = std::to_string(part->pluginMajor) + "." + std::to_string(part->pluginMinor) + " " +
           TextAt(reinterpret_cast<HostWord>(part->description)) + " " +
           TextAt(reinterpret_cast<HostWord>(part->about));
  }
  answers->emplace_back("QueryExtendedInfo", text);
  for (const std::uint32_t capability : {5u, 10u, 11u, 16u}) {
    answers->emplace_back("QueryCapability " + std::to_string(capability),
                          Word(module.Call(FunctionCode::QueryCapability, capability)));
  }
}

void ReadParameters(const client::PluginModule& module, Answers* answers) {
  const HostWord count = module.Call(FunctionCode::QueryParameterCount);
  answers->emplace_back("QueryParameterCount", Word(count));
  for (std::uint32_t id = 0; id < static_cast<std::uint32_t>(count) && id < 4096; ++id) {
    const std::string of = " " + std::to_string(id);
    answers->emplace_back("QueryParameterName" + of,
                          TextAt(module.Call(FunctionCode::QueryParameterName, id)));
    const HostWord type = module.Call(FunctionCode::QueryParameterType, id);
    answers->emplace_back("QueryParameterType" + of, Word(type));
    const HostWord value = module.Call(FunctionCode::QueryParameterDefault, id);
    answers->emplace_back(
        "QueryParameterDefault" + of,
        IsTextParameterType(static_cast<std::uint32_t>(type)) ? TextAt(value) : Word(value));
    RangeQuery range{id, 0.0f, 0.0f};
    const HostWord status = module.CallWith(FunctionCode::QueryParameterRange, &range);
    answers->emplace_back("QueryParameterRange" + of,
                          Word(status) + " " + Number(range.minimum) + " " + Number(range.maximum));
    const HostWord elements = module.Call(FunctionCode::QueryElementCount, id);
    answers->emplace_back("QueryElementCount" + of, Word(elements));
    if (static_cast<std::uint32_t>(type) != ParamTypeOption) continue;
    for (std::uint32_t index = 0; index < static_cast<std::uint32_t>(elements) && index < 4096;
         ++index) {
      ElementRef ref{id, index};
      answers->emplace_back("QueryElementName" + of + "." + std::to_string(index),
                            TextAt(module.CallWith(FunctionCode::QueryElementName, &ref)));
      answers->emplace_back("QueryElementValue" + of + "." + std::to_string(index),
                            Word(module.CallWith(FunctionCode::QueryElementValue, &ref)));
    }
  }
}

// The catalogue as PluginModule read it at load, in the words of ReadParameters.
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
    Answers first, second;
    context.Call("every identity and parameter query, twice");
    ReadRecords(module, &first);
    ReadParameters(module, &first);
    ReadRecords(module, &second);
    ReadParameters(module, &second);
    if (first.size() != second.size()) {
      context.Fail(std::to_string(first.size()) + " answers again",
                   std::to_string(second.size()) + " answers the second time");
      return;
    }
    for (std::size_t i = 0; i < first.size(); ++i) {
      if (first[i] == second[i]) continue;
      context.Fail(first[i].first + " answers " + first[i].second + " again",
                   "the second time it answered " + second[i].second);
      return;
    }
    for (std::uint32_t id = 0; id < module.Parameters().size(); ++id) {
      for (const auto& [query, answer] : first) {
        if (query != "QueryParameterName " + std::to_string(id)) continue;
        if (answer != LoadedName(module, id)) {
          context.Fail(query + " answers " + LoadedName(module, id) + " as at load",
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
