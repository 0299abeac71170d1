// A chain of modules as the command line gives it: the command's MODULE with the --set options
// before the first --then, then one link per --then MODULE with the --set and --input options
// that follow it, up to the next --then. DeclareChainOptions declares the three options;
// ReadChainRequest reads them back in the order they were given.
#pragma once

#include <string>
#include <vector>

#include "tools/plughost/chain/ChainRequest.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace plughost {

// The declared options, for reading the chain back once the command line is read.
struct ChainOptions {
  const CLI::App* command = nullptr;
  const CLI::Option* set = nullptr;
  const CLI::Option* then = nullptr;
  const CLI::Option* input = nullptr;
};

// Declares --set (see DeclareSetOption), --then MODULE and --input PICTURE_OR_VIDEO on `command`.
ChainOptions DeclareChainOptions(CLI::App& command, const std::string& setHelp,
                                 const std::string& inputHelp);

// The links in order: the first is `firstModule` with the --set options given before any
// --then. An --input before the first --then is refused with one line (the first module's
// inputs are the command's own arguments).
bool ReadChainRequest(const ChainOptions& options, const std::string& firstModule,
                      std::vector<LinkRequest>* links, std::string* error);

}  // namespace plughost
