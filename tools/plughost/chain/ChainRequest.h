// One link of a chain as a command asks for it: the module file, its --set assignments and its
// inputs after the previous link's output. The command line's words for it are read in
// cli/ChainOptions.h.
#pragma once

#include <string>
#include <vector>

namespace plughost {

struct LinkRequest {
  std::string module;
  std::vector<std::string> assignments;  // --set NAME=VALUE, in order
  std::vector<std::string> inputs;       // --input: inputs after the previous link's output
};

}  // namespace plughost
