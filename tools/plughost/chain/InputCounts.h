// How many inputs a module takes, as plughost words it and hands them: the phrase and the
// refusal every command, check and live run uses, and the count a run with one picture hands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "client/PluginModule.h"
#include "host/HostInterface.h"

namespace plughost {

// "takes no input", "takes 1 input", "takes 2 inputs", "takes 2 to 4 inputs".
std::string InputCountPhrase(std::uint32_t minimumInputs, std::uint32_t maximumInputs);
// "" when a module that reports `identity` takes `given` inputs; else the line that says it
// does not: "NAME takes 2 inputs; 3 were given".
std::string InputCountRefusal(const std::string& name, const client::ModuleIdentity& identity,
                              std::size_t given);
// The inputs a run with one picture hands a module: none to one that takes none, else its
// minimum and at least one.
std::uint32_t InputsForOnePicture(const client::ModuleIdentity& identity);
// The picture on each of those inputs.
std::vector<const TextureInfo*> SamePictureOnEveryInput(const client::ModuleIdentity& identity,
                                                        const TextureInfo& picture);

}  // namespace plughost
