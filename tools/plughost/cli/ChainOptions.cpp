/*
 * Declares the --set, --then and --input options of a chained command, and splits their values
 * into links once the command line is parsed. DeclareChainOptions must run before parsing.
 * ReadChainRequest then walks CLI11's parse order, keeping one counter for each option into that
 * option's results, so that each value goes to the link most recently opened by --then.
 */
#include "tools/plughost/cli/ChainOptions.h"

#include <CLI/CLI.hpp>

#include "tools/plughost/cli/CommandLine.h"

namespace plughost {

ChainOptions DeclareChainOptions(CLI::App& command, const std::string& setHelp,
                                 const std::string& inputHelp) {
  ChainOptions options;
  options.command = &command;
  // The values stay in the options' results, read back in command-line order.
  options.set = DeclareSetOption(command, nullptr, setHelp);
  options.then = command
                     .add_option("--then",
                                 "the next module of a chain: the previous module's output\n"
                                 "is its first input; --set and --input after it are its own")
                     ->type_name("MODULE")
                     ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                     ->allow_extra_args(false);
  options.input = command.add_option("--input", inputHelp)
                      ->type_name("PICTURE_OR_VIDEO")
                      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                      ->allow_extra_args(false);
  return options;
}

bool ReadChainRequest(const ChainOptions& options, const std::string& firstModule,
                      std::vector<LinkRequest>* links, std::string* error) {
  // Starts with one link for the command's MODULE, so --set values given before any --then land on
  // it.
  links->assign(1, LinkRequest{firstModule, {}, {}});
  // CLI11 records every value it reads, in order, as the option that took it; each option's
  // results() hold its own values in the same order.
  std::size_t nextSet = 0, nextThen = 0, nextInput = 0;
  for (const CLI::Option* option : options.command->parse_order()) {
    if (option == options.then) {
      // Opens a new link; every --set and --input that follows goes to it through links->back().
      links->push_back(LinkRequest{options.then->results().at(nextThen++), {}, {}});
    } else if (option == options.set) {
      links->back().assignments.push_back(options.set->results().at(nextSet++));
    } else if (option == options.input) {
      const std::string& input = options.input->results().at(nextInput++);
      // Only the first link exists until a --then is read, so a size of 1 means this --input comes
      // before every --then.
      if (links->size() == 1) {
        *error = "--input '" + input +
                 "' comes before any --then: the first module's inputs are the command's "
                 "arguments";
        return false;
      }
      links->back().inputs.push_back(input);
    }
  }
  return true;
}

}  // namespace plughost
