/*
 * Builds the float values the checks write into a parameter, and the text that names each write or
 * read. TakenValues and EdgeValues derive their values from a parameter's declared type, range and
 * elements, and TakenValues draws its random ones through the Random it is handed. RandomSettings
 * picks one value for each parameter that is not text-valued from TakenValues at level 1, which
 * draws no random values of its own.
 */
#include "tools/plughost/check/rig/Values.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "tools/plughost/check/rig/CheckContext.h"

namespace plughost::check {

namespace {

std::string Named(const client::ParameterInfo& parameter) {
  return parameter.name + " (" + std::to_string(parameter.id) + ")";
}

}  // namespace

int RandomTakenValues(int level) {
  // Level 4 gives 2, level 5 gives 4 and level 6 gives 6; below level 4 there are none.
  return level >= 4 ? (level - 3) * 2 : 0;
}

std::vector<float> TakenValues(const client::ParameterInfo& parameter, int level, Random& random) {
  if (parameter.type == ParamTypeBoolean) return {0.0f, 1.0f};
  std::vector<float> values;
  if (parameter.type == ParamTypeOption) {
    for (const client::ElementInfo& element : parameter.elements) values.push_back(element.value);
    return values;
  }
  const float low = parameter.rangeMinimum, high = parameter.rangeMaximum;
  values = {low, high, low + (high - low) / 2.0f};
  for (int i = 0; i < RandomTakenValues(level); ++i) values.push_back(random.Between(low, high));
  return values;
}

Settings RandomSettings(const std::vector<client::ParameterInfo>& parameters, Random& random) {
  Settings settings;
  for (const client::ParameterInfo& parameter : parameters) {
    if (parameter.textValued) continue;
    const std::vector<float> values = TakenValues(parameter, 1, random);
    if (values.empty()) continue;
    float value = values[random.Below(static_cast<std::uint32_t>(values.size()))];
    // A unit float drops the element picked above and draws anywhere in its range instead; the
    // pick has still taken a draw from the seed.
    if (parameter.type == ParamTypeUnitFloat) {
      value = random.Between(parameter.rangeMinimum, parameter.rangeMaximum);
    }
    settings.emplace_back(&parameter, value);
  }
  return settings;
}

std::vector<float> EdgeValues(const client::ParameterInfo& parameter, int level) {
  const float low = parameter.rangeMinimum, high = parameter.rangeMaximum;
  // A zero-width range uses a span of 1, so the values beyond each end still differ from the ends:
  // the range 2..2 gives 1 and 3.
  const float span = std::fabs(high - low) > 0.0f ? std::fabs(high - low) : 1.0f;
  std::vector<float> values = {0.0f,
                               1.0f,
                               low - span,
                               high + span,
                               std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()};
  if (level >= 5) {
    values.insert(values.end(), {-0.0f, std::numeric_limits<float>::denorm_min(), FLT_MAX, -FLT_MAX,
                                 1e9f, -1e9f});
  }
  return values;
}

std::string WriteCall(const client::ParameterInfo& parameter, float value) {
  return "WriteParameter " + Named(parameter) + " = " + Number(value);
}

std::string WriteTextCall(const client::ParameterInfo& parameter, const std::string& text) {
  // Texts over 40 bytes show only their first 20 and their size: a 100-byte text shows 20 bytes,
  // then "... (100 bytes)".
  const std::string shown =
      text.size() > 40 ? text.substr(0, 20) + "... (" + std::to_string(text.size()) + " bytes)"
                       : text;
  return "WriteParameter " + Named(parameter) + " = \"" + shown + "\"";
}

std::string ReadCall(const client::ParameterInfo& parameter) {
  return "ReadParameter " + Named(parameter);
}

}  // namespace plughost::check
