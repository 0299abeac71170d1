/*
 * Resolves "NAME=VALUE" assignments against a module's parameter list and formats values back for
 * messages. ResolveSetting finds the parameter by case-blind name, then by decimal id, and reads
 * the value by the parameter's type through ParseValue, which tries booleans, element names and
 * numbers. A value that reads whole is a single value; otherwise "A..B" is split into a ramp.
 * ResolveSettings applies each assignment in order and stops at the first that fails.
 */
#include "tools/plughost/chain/ParameterSettings.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace plughost {

namespace {

const char kRampSeparator[] = "..";

std::string Trimmed(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Compares byte by byte through tolower, so only single-byte letters match across case.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool ParseNumber(const std::string& text, float* value) {
  const std::string trimmed = Trimmed(text);
  if (trimmed.empty()) return false;
  // strtof sets ERANGE on overflow but never clears errno, so a stale ERANGE left from an earlier
  // call would otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  const float parsed = std::strtof(trimmed.c_str(), &end);
  // Rejects trailing text ("1.5x"), values out of float range ("1e99"), and "inf" or "nan", which
  // strtof reads but isfinite refuses.
  if (end != trimmed.c_str() + trimmed.size() || errno == ERANGE || !std::isfinite(parsed)) {
    return false;
  }
  *value = parsed;
  return true;
}

bool ParseBoolean(const std::string& text, float* value) {
  static const char* const kTrue[] = {"on", "true", "1", "yes"};
  static const char* const kFalse[] = {"off", "false", "0", "no"};
  const std::string trimmed = Trimmed(text);
  // Words match in any case after trimming, so " On " gives 1.
  for (const char* word : kTrue) {
    if (SameIgnoringCase(trimmed, word)) {
      *value = 1.0f;
      return true;
    }
  }
  for (const char* word : kFalse) {
    if (SameIgnoringCase(trimmed, word)) {
      *value = 0.0f;
      return true;
    }
  }
  return false;
}

std::string ElementList(const client::ParameterInfo& parameter) {
  std::string list;
  for (const client::ElementInfo& element : parameter.elements) {
    if (!list.empty()) list += ", ";
    list += element.name;
  }
  return list;
}

// One value (no ramp) of a float-valued parameter.
bool ParseValue(const client::ParameterInfo& parameter, const std::string& text, float* value,
                std::string* error) {
  if (parameter.type == ParamTypeBoolean) {
    if (ParseBoolean(text, value)) return true;
    *error =
        parameter.name + ": '" + text + "' is not a boolean value (use on/off, true/false or 1/0)";
    return false;
  }
  if (parameter.type == ParamTypeOption) {
    const std::string trimmed = Trimmed(text);
    // Element names are tried before numbers, so an element named "2" wins over the number 2.
    for (const client::ElementInfo& element : parameter.elements) {
      if (SameIgnoringCase(trimmed, element.name)) {
        *value = element.value;
        return true;
      }
    }
    // A number is taken as it stands, whether or not any element has that value.
    if (ParseNumber(text, value)) return true;
    *error = parameter.name + ": '" + text + "' is neither one of its elements (" +
             ElementList(parameter) + ") nor a number";
    return false;
  }
  if (ParseNumber(text, value)) return true;
  *error = parameter.name + ": '" + text + "' is not a number";
  return false;
}

const client::ParameterInfo* FindParameter(const std::vector<client::ParameterInfo>& parameters,
                                           const std::string& key) {
  for (const client::ParameterInfo& parameter : parameters) {
    if (SameIgnoringCase(key, parameter.name)) return &parameter;
  }
  // An id, written as a plain decimal number.
  if (key.empty() || key.size() > 9) return nullptr;
  for (const char c : key) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return nullptr;
  }
  const unsigned long id = std::strtoul(key.c_str(), nullptr, 10);
  for (const client::ParameterInfo& parameter : parameters) {
    if (parameter.id == id) return &parameter;
  }
  return nullptr;
}

std::string ValidNames(const std::vector<client::ParameterInfo>& parameters) {
  if (parameters.empty()) return "the module has no parameters";
  std::string names;
  for (const client::ParameterInfo& parameter : parameters) {
    if (!names.empty()) names += ", ";
    names += parameter.name;
  }
  return "valid names: " + names + "; or ids 0 to " + std::to_string(parameters.size() - 1);
}

}  // namespace

bool ResolveSetting(const std::vector<client::ParameterInfo>& parameters,
                    const std::string& assignment, client::ParameterSetting* setting,
                    std::string* error) {
  // The first '=' splits the assignment, so the value may itself hold '=': "label=a=b" gives the
  // value "a=b".
  const std::size_t equals = assignment.find('=');
  if (equals == std::string::npos) {
    *error = "--set '" + assignment + "': expected NAME=VALUE";
    return false;
  }
  // Only the key is trimmed; the value stays whole so a text parameter keeps its spaces, and
  // ParseValue trims what it reads itself.
  const std::string key = Trimmed(assignment.substr(0, equals));
  const std::string value = assignment.substr(equals + 1);
  const client::ParameterInfo* parameter = FindParameter(parameters, key);
  if (!parameter) {
    *error = "no parameter named '" + key + "' (" + ValidNames(parameters) + ")";
    return false;
  }
  *setting = client::ParameterSetting{};
  setting->parameter = parameter;
  // Text parameters take the value verbatim and never read a ramp.
  if (parameter->textValued) {
    setting->text = value;
    return true;
  }
  // An element may itself contain "..", so a whole-value reading comes first.
  std::string ignored;
  if (ParseValue(*parameter, value, &setting->from, &ignored)) {
    // A single value is a ramp from itself to itself: "0.5" gives from = to = 0.5 with ramp left
    // false.
    setting->to = setting->from;
    return true;
  }
  // "0...1" is a typo, not 0 to .1.
  if (value.find("...") != std::string::npos) {
    *error = parameter->name + ": '" + value + "' has three dots; a range is A..B";
    return false;
  }
  const std::size_t separator = value.find(kRampSeparator);
  // A ".." at position 0 is not a ramp; such a value falls through to the last ParseValue, whose
  // message quotes it whole. Example "0..1": first "0", last "1", so from 0 and to 1.
  if (separator != std::string::npos && separator > 0) {
    const std::string first = value.substr(0, separator);
    // sizeof counts the array's terminating NUL, so subtracting 1 skips exactly the two dots.
    const std::string last = value.substr(separator + sizeof kRampSeparator - 1);
    // When one half does not read, its own message names that half, not the whole value.
    if (!ParseValue(*parameter, first, &setting->from, error)) return false;
    if (!ParseValue(*parameter, last, &setting->to, error)) return false;
    setting->ramp = true;
    return true;
  }
  // Reached when there is no usable "..": this call fills `error`, which the first whole-value
  // attempt discarded.
  return ParseValue(*parameter, value, &setting->from, error);
}

bool ResolveSettings(const std::vector<client::ParameterInfo>& parameters,
                     const std::vector<std::string>& assignments,
                     std::vector<client::ParameterSetting>* settings, std::string* error) {
  settings->clear();
  for (const std::string& assignment : assignments) {
    client::ParameterSetting setting;
    if (!ResolveSetting(parameters, assignment, &setting, error)) return false;
    settings->push_back(setting);
  }
  return true;
}

std::string FormatValue(const client::ParameterInfo& parameter, float value) {
  char number[32];
  // %g keeps up to six significant digits, so 0.3f prints "0.3".
  std::snprintf(number, sizeof number, "%g", static_cast<double>(value));
  std::string text = number;
  // Only exact 0 or 1 earn on/off; a ramped 0.5 prints plain.
  if (parameter.type == ParamTypeBoolean && (value == 0.0f || value == 1.0f)) {
    return text + (value != 0.0f ? " (on)" : " (off)");
  }
  for (const client::ElementInfo& element : parameter.elements) {
    // Exact float match; the first element with that value names it.
    if (element.value == value) return text + " (" + element.name + ")";
  }
  return text;
}

}  // namespace plughost
