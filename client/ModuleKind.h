// What a module is to a host, judged by the input counts it reports and nothing else (its plugin
// type is a separate answer): no inputs at all is a source, exactly one an effect, a minimum of
// two or more (up to a maximum no smaller) a mixer; every other pair is "other".
#pragma once

#include <cstdint>
#include <string>

namespace client {

enum class ModuleKind { kSource, kEffect, kMixer, kOther };

ModuleKind KindOf(std::uint32_t minimumInputs, std::uint32_t maximumInputs);

// "source", "effect", "mixer" or "other".
const char* KindWord(ModuleKind kind);

// "source", "effect" or "mixer"; for any other pair the counts as reported, "0 to 1 inputs".
std::string ModuleKindName(std::uint32_t minimumInputs, std::uint32_t maximumInputs);

}  // namespace client
