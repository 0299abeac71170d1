/*
 * Builds a module's answers as text in a fixed order so that two readings line up index by index.
 * The order is the info record, the extended record, four capabilities, then each parameter's
 * name, type, default, range and element count, plus element names and values for option
 * parameters. Pointer answers become text through bounded reads, and counts are cut at kMostItems,
 * so a module answering nonsense still gives a finite list. FirstDifference compares two such
 * lists, and Answered words what it found.
 */
#include "tools/plughost/check/rig/ModuleAnswers.h"

#include <cstring>

#include "tools/plughost/check/rig/CheckContext.h"

namespace plughost::check {

namespace {

// Longer lists and texts than these are taken as a module answering nonsense.
constexpr std::uint32_t kMostItems = 4096;
constexpr std::size_t kLongestText = 4096;

std::string TextAt(HostWord word) {
  // Both 0 and kFailureWord read as no text. Any other word is taken as a pointer to characters,
  // read for at most kLongestText bytes even without a terminator, and quoted.
  if (word == 0 || word == kFailureWord) return "(none)";
  const char* text = reinterpret_cast<const char*>(word);
  return "\"" + std::string(text, strnlen(text, kLongestText)) + "\"";
}

void ReadRecords(const client::PluginModule& module, Answers* answers) {
  const HostWord info = module.Call(FunctionCode::QueryInfo);
  std::string bytes = "(none)";
  // The record is formatted only for a real pointer. The identifier and name are read for at most
  // 4 and 16 bytes, so fields that fill their width without a terminator still end there.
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
  // Four fixed capability codes are asked and each answer is kept as its word, so these items keep
  // the same place in every reading.
  for (const std::uint32_t capability : {5u, 10u, 11u, 16u}) {
    answers->emplace_back("QueryCapability " + std::to_string(capability),
                          Word(module.Call(FunctionCode::QueryCapability, capability)));
  }
}

void ReadElements(const client::PluginModule& module, std::uint32_t id, HostWord elements,
                  Answers* answers) {
  // Element items are named by parameter id and index, so element 0 of parameter 2 is
  // "QueryElementName 2.0".
  const std::string of = " " + std::to_string(id) + ".";
  // The element count is cut to 32 bits and capped at kMostItems, so a huge count reads at most
  // 4096 elements.
  for (std::uint32_t index = 0; index < static_cast<std::uint32_t>(elements) && index < kMostItems;
       ++index) {
    ElementRef ref{id, index};
    answers->emplace_back("QueryElementName" + of + std::to_string(index),
                          TextAt(module.CallWith(FunctionCode::QueryElementName, &ref)));
    answers->emplace_back("QueryElementValue" + of + std::to_string(index),
                          Word(module.CallWith(FunctionCode::QueryElementValue, &ref)));
  }
}

void ReadParameters(const client::PluginModule& module, Answers* answers) {
  const HostWord count = module.Call(FunctionCode::QueryParameterCount);
  answers->emplace_back("QueryParameterCount", Word(count));
  // The parameter count is capped the same way, and every id below it is queried even when the
  // module fails some of the queries.
  for (std::uint32_t id = 0; id < static_cast<std::uint32_t>(count) && id < kMostItems; ++id) {
    const std::string of = " " + std::to_string(id);
    answers->emplace_back("QueryParameterName" + of,
                          TextAt(module.Call(FunctionCode::QueryParameterName, id)));
    const HostWord type = module.Call(FunctionCode::QueryParameterType, id);
    answers->emplace_back("QueryParameterType" + of, Word(type));
    const HostWord value = module.Call(FunctionCode::QueryParameterDefault, id);
    // A text parameter's default is a pointer and is read as text; the default of any other type
    // is kept as its word.
    answers->emplace_back(
        "QueryParameterDefault" + of,
        IsTextParameterType(static_cast<std::uint32_t>(type)) ? TextAt(value) : Word(value));
    // The range starts at 0 and 0, so a module that writes nothing shows "0 0" after the status.
    RangeQuery range{id, 0.0f, 0.0f};
    const HostWord status = module.CallWith(FunctionCode::QueryParameterRange, &range);
    answers->emplace_back("QueryParameterRange" + of,
                          Word(status) + " " + Number(range.minimum) + " " + Number(range.maximum));
    const HostWord elements = module.Call(FunctionCode::QueryElementCount, id);
    answers->emplace_back("QueryElementCount" + of, Word(elements));
    // Element names and values are read only for option parameters; the other types still report
    // their element count.
    if (static_cast<std::uint32_t>(type) == ParamTypeOption) {
      ReadElements(module, id, elements, answers);
    }
  }
}

}  // namespace

Answers ReadAnswers(const client::PluginModule& module) {
  Answers answers;
  ReadRecords(module, &answers);
  ReadParameters(module, &answers);
  return answers;
}

bool FirstDifference(const Answers& before, const Answers& after, std::string* query,
                     std::string* was, std::string* now) {
  // A length mismatch is reported before any item is compared, because items at the same index
  // would no longer answer the same query. For example, 12 then 14 answers give an empty query,
  // "12 answers" and "14 answers".
  if (before.size() != after.size()) {
    query->clear();
    *was = std::to_string(before.size()) + " answers";
    *now = std::to_string(after.size()) + " answers";
    return true;
  }
  for (std::size_t i = 0; i < before.size(); ++i) {
    // Both the query and the answer are compared, and the first pair that differs is reported with
    // its query taken from `before`.
    if (before[i] == after[i]) continue;
    *query = before[i].first;
    *was = before[i].second;
    *now = after[i].second;
    return true;
  }
  return false;
}

std::string Answered(const std::string& query, const std::string& answer) {
  // An empty query comes from a length mismatch, where the answer alone ("14 answers") reads as
  // the whole sentence.
  return query.empty() ? answer : query + " answers " + answer;
}

}  // namespace plughost::check
