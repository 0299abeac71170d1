// The --set assignments of the command line, resolved against a module's own parameter list.
// A parameter is named by its display name (any letter case) or its id; the value is read by
// the parameter's type: a number; on/off, true/false or 1/0 for a boolean; an element name (or
// a number) for an option; any text for a text parameter. "A..B" ramps a float-valued
// parameter linearly from A on the first frame of a run to B on its last.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "client/ParameterSetting.h"
#include "client/PluginModule.h"

namespace plughost {

// Resolves one "NAME=VALUE". False with one line of reason: no such parameter (the message
// lists the valid names), or a value that does not read as the parameter's type.
bool ResolveSetting(const std::vector<client::ParameterInfo>& parameters,
                    const std::string& assignment, client::ParameterSetting* setting,
                    std::string* error);
bool ResolveSettings(const std::vector<client::ParameterInfo>& parameters,
                     const std::vector<std::string>& assignments,
                     std::vector<client::ParameterSetting>* settings, std::string* error);

// "0.3"; "2 (White)" for an option value that matches an element; "1 (on)" for booleans.
std::string FormatValue(const client::ParameterInfo& parameter, float value);

}  // namespace plughost
