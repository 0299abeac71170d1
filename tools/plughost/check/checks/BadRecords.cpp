// Records a careless or hostile host sends, answered without harm and without an instance:
// every code that reads a record through its input word, sent a null input, answers its failure
// word (a null pointer or the failure word for those that answer a pointer); every parameter
// query of the prototype, asked about ids no parameter has (the count, 0xFFFF, 0xFFFFFFFF) and
// elements an option does not have, answers "none" as its code does: the failure word, a null
// pointer, a count of 0, or a range that is still finite. Afterwards the module answers every
// identity and parameter query as before. Codes that need an instance are bad-frames' part.
#include <cmath>

#include "tools/plughost/check/rig/ModuleAnswers.h"
#include "tools/plughost/check/rig/Registry.h"

namespace plughost::check {
namespace {

// What answer means "none" for a code.
enum class NoneIs {
  kFailureWord,  // 0xFFFFFFFF in the low half
  kNoPointer,    // null or the failure word
  kNoCount,      // 0 or the failure word
  kNoRange,      // the failure word, or success with a finite range written
};

struct Query {
  FunctionCode code;
  const char* name;
  NoneIs none;
  bool elementRecord;  // the input is an ElementRef, else the id itself
};

constexpr Query kNullInputCodes[] = {
    {FunctionCode::CreateInstance, "CreateInstance", NoneIs::kNoPointer, false},
    {FunctionCode::QueryElementName, "QueryElementName", NoneIs::kNoPointer, true},
    {FunctionCode::QueryElementValue, "QueryElementValue", NoneIs::kFailureWord, true},
    {FunctionCode::QueryParameterRange, "QueryParameterRange", NoneIs::kFailureWord, true},
    {FunctionCode::QueryImage, "QueryImage", NoneIs::kFailureWord, true},
    {FunctionCode::QueryTextListItem, "QueryTextListItem", NoneIs::kNoPointer, true},
    {FunctionCode::QueryValueListItem, "QueryValueListItem", NoneIs::kFailureWord, true},
    {FunctionCode::FetchSharedText, "FetchSharedText", NoneIs::kFailureWord, true},
};

constexpr Query kParameterQueries[] = {
    {FunctionCode::QueryParameterName, "QueryParameterName", NoneIs::kNoPointer, false},
    {FunctionCode::QueryParameterDefault, "QueryParameterDefault", NoneIs::kFailureWord, false},
    {FunctionCode::QueryParameterType, "QueryParameterType", NoneIs::kFailureWord, false},
    {FunctionCode::QueryElementCount, "QueryElementCount", NoneIs::kNoCount, false},
    {FunctionCode::QueryIntAttribute, "QueryIntAttribute", NoneIs::kFailureWord, false},
    {FunctionCode::QueryElementName, "QueryElementName", NoneIs::kNoPointer, true},
    {FunctionCode::QueryElementValue, "QueryElementValue", NoneIs::kFailureWord, true},
    {FunctionCode::QueryParameterRange, "QueryParameterRange", NoneIs::kNoRange, false},
    {FunctionCode::QueryTextListCount, "QueryTextListCount", NoneIs::kNoCount, false},
    {FunctionCode::QueryTextListItem, "QueryTextListItem", NoneIs::kNoPointer, true},
    {FunctionCode::QueryFlagAttribute, "QueryFlagAttribute", NoneIs::kFailureWord, false},
    {FunctionCode::QueryValueListCount, "QueryValueListCount", NoneIs::kNoCount, false},
    {FunctionCode::QueryValueListItem, "QueryValueListItem", NoneIs::kFailureWord, true},
};

const char* Expected(NoneIs none) {
  switch (none) {
    case NoneIs::kFailureWord:
      return "the failure word 0xFFFFFFFF";
    case NoneIs::kNoPointer:
      return "a null pointer or the failure word";
    case NoneIs::kNoCount:
      return "a count of 0 or the failure word";
    case NoneIs::kNoRange:
      return "the failure word, or success with a finite range";
  }
  return "";
}

bool MeansNone(NoneIs none, HostWord answer, const RangeQuery& range) {
  const auto low = static_cast<std::uint32_t>(answer);
  switch (none) {
    case NoneIs::kFailureWord:
      return low == kFailure;
    case NoneIs::kNoPointer:
      return answer == 0 || answer == kFailureWord;
    case NoneIs::kNoCount:
      return low == 0 || low == kFailure;
    case NoneIs::kNoRange:
      return low == kFailure || (low == kSuccess && std::isfinite(range.minimum) &&
                                 std::isfinite(range.maximum) && range.minimum <= range.maximum);
  }
  return false;
}

// Asks `query` about `id` (and `index` for element records); false after failing the check
// when the answer does not mean "none".
bool AskedAboutNothing(CheckContext& context, const Query& query, std::uint32_t id,
                       std::uint32_t index, const std::string& about) {
  ElementRef element{id, index};
  RangeQuery range{id, 0.0f, 1.0f};
  HostWord input = id;
  if (query.code == FunctionCode::QueryParameterRange) {
    input = reinterpret_cast<HostWord>(&range);
  } else if (query.elementRecord) {
    input = reinterpret_cast<HostWord>(&element);
  }
  const std::string call = std::string(query.name) + " of " + about;
  context.Call(call);
  const HostWord answer = context.Module().Call(query.code, input);
  if (MeansNone(query.none, answer, range)) return true;
  std::string actual = "it answered " + Word(answer);
  if (query.none == NoneIs::kNoRange) {
    actual += " with the range " + Number(range.minimum) + " to " + Number(range.maximum);
  }
  context.Fail(call + " answers " + Expected(query.none), actual);
  return false;
}

class BadRecords final : public Check {
 public:
  CheckInfo Info() const override {
    return {"bad-records", "records", 1,
            "null records and unknown ids are answered with failure, without an instance", false};
  }
  void Run(CheckContext& context) const override {
    context.Call("every identity and parameter query");
    const Answers before = ReadAnswers(context.Module());
    if (!NullInputs(context) || !UnknownIds(context) || !UnknownElements(context)) return;
    context.Call("every identity and parameter query again");
    std::string query, was, now;
    if (FirstDifference(before, ReadAnswers(context.Module()), &query, &was, &now)) {
      context.Fail(Answered(query, was) + " as before the bad records", "after them: " + now);
    }
  }

 private:
  static bool NullInputs(CheckContext& context) {
    for (const Query& query : kNullInputCodes) {
      const std::string call = std::string(query.name) + " with a null input";
      context.Call(call);
      const HostWord answer = context.Module().Call(query.code, 0);
      if (MeansNone(query.none, answer, RangeQuery{})) continue;
      context.Fail(call + " answers " + Expected(query.none), "it answered " + Word(answer));
      return false;
    }
    return true;
  }

  static bool UnknownIds(CheckContext& context) {
    const auto count = static_cast<std::uint32_t>(context.Module().Parameters().size());
    for (const std::uint32_t id : {count, 0xFFFFu, 0xFFFFFFFFu}) {
      if (id < count) continue;
      const std::string about = "parameter " + std::to_string(id) + " (there is none)";
      for (const Query& query : kParameterQueries) {
        if (!AskedAboutNothing(context, query, id, 0, about)) return false;
      }
    }
    return true;
  }

  static bool UnknownElements(CheckContext& context) {
    for (const client::ParameterInfo& parameter : context.Module().Parameters()) {
      if (parameter.type != ParamTypeOption) continue;
      const auto count = static_cast<std::uint32_t>(parameter.elements.size());
      for (const std::uint32_t index : {count, 0xFFFFFFFFu}) {
        const std::string about = parameter.name + " (" + std::to_string(parameter.id) +
                                  ") element " + std::to_string(index) + " (there is none)";
        for (const Query& query : kParameterQueries) {
          if (!query.elementRecord || query.code == FunctionCode::QueryTextListItem ||
              query.code == FunctionCode::QueryValueListItem) {
            continue;
          }
          if (!AskedAboutNothing(context, query, parameter.id, index, about)) return false;
        }
      }
    }
    return true;
  }
};

CHECK_REGISTER(BadRecords);

}  // namespace
}  // namespace plughost::check
