// The parameter values the checks send: values a parameter declares it takes (inside its range,
// its elements, 0 and 1 for a boolean), values from the edge (outside the range, NaN, the
// infinities), and how a value is written into the calls. More of each at higher levels.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "client/PluginModule.h"
#include "tools/plughost/check/rig/Random.h"

namespace plughost::check {

// Values `parameter` takes: its range's ends and middle, its elements, or 0 and 1; at level 4
// and above also random values inside the range, (level - 3) * 2 of them.
std::vector<float> TakenValues(const client::ParameterInfo& parameter, int level, Random& random);
// How many TakenValues draws at random, for Intensity texts.
int RandomTakenValues(int level);

// One value for each float-valued parameter of `parameters`, drawn from the seed: anywhere in a
// float's range, one of an option's elements, 0 or 1 for a boolean.
using Settings = std::vector<std::pair<const client::ParameterInfo*, float>>;
Settings RandomSettings(const std::vector<client::ParameterInfo>& parameters, Random& random);

// Values from the edge for a float-valued parameter: 0, 1, beyond each end of its range, NaN and
// the infinities; from level 5 also -0, the smallest subnormal and the largest floats.
std::vector<float> EdgeValues(const client::ParameterInfo& parameter, int level);

// "WriteParameter Level (0) = 0.5", "ReadParameter Level (0)".
std::string WriteCall(const client::ParameterInfo& parameter, float value);
std::string WriteTextCall(const client::ParameterInfo& parameter, const std::string& text);
std::string ReadCall(const client::ParameterInfo& parameter);

}  // namespace plughost::check
