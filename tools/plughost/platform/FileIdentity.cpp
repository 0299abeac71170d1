// The portable part of file identities: outputs against inputs and against each other.
#include "tools/plughost/platform/FileIdentity.h"

#include <map>

namespace plughost {

std::string OutputClash(const std::vector<std::string>& outputs,
                        const std::vector<std::string>& inputs) {
  std::map<std::string, std::string> inputByIdentity;
  // Inputs are mapped by identity first, so each output is checked against every input whatever
  // their order; an input named twice keeps its first spelling, as emplace does not overwrite.
  for (const std::string& input : inputs) inputByIdentity.emplace(FileIdentity(input), input);
  std::map<std::string, std::string> outputByIdentity;
  for (const std::string& output : outputs) {
    const std::string identity = FileIdentity(output);
    const auto input = inputByIdentity.find(identity);
    if (input != inputByIdentity.end()) {
      // The input's own name is added only when it is spelled differently, e.g. output './a.mp4'
      // against input 'a.mp4'.
      const std::string same = input->second == output ? "" : " (the file '" + input->second + "')";
      return "the output '" + output + "' is an input" + same +
             ": writing it would replace the input; name another output";
    }
    // An output whose identity an earlier output already has is not added, and `earlier` then
    // points at that first output.
    const auto [earlier, added] = outputByIdentity.emplace(identity, output);
    // Two spellings of one file, such as 'a.mp4' and 'x/../a.mp4', land here; two identical
    // spellings fall to the next check.
    if (!added && earlier->second != output) {
      return "the outputs '" + earlier->second + "' and '" + output +
             "' are one file on this file system; one would replace the other";
    }
    if (!added) {
      return "two outputs would both be written to '" + output + "'; write them separately";
    }
  }
  return "";
}

}  // namespace plughost
