/*
 * Words a module's input counts for messages and picks how many inputs a run with one picture
 * hands it. InputCountRefusal builds its line from InputCountPhrase, and SamePictureOnEveryInput
 * sizes its list with InputsForOnePicture.
 */
#include "tools/plughost/chain/InputCounts.h"

#include <algorithm>

namespace plughost {

std::string InputCountPhrase(std::uint32_t minimumInputs, std::uint32_t maximumInputs) {
  // A maximum of 0 wins over any minimum, so both (0,0) and (2,0) read "takes no input".
  if (maximumInputs == 0) return "takes no input";
  const std::string counts =
      minimumInputs == maximumInputs
          ? std::to_string(minimumInputs)
          : std::to_string(minimumInputs) + " to " + std::to_string(maximumInputs);
  // The noun is singular only when the maximum is 1, so (0,1) reads "takes 0 to 1 input".
  return "takes " + counts + (maximumInputs == 1 ? " input" : " inputs");
}

std::string InputCountRefusal(const std::string& name, const client::ModuleIdentity& identity,
                              std::size_t given) {
  if (given >= identity.minimumInputs && given <= identity.maximumInputs) return "";
  return name + " " + InputCountPhrase(identity.minimumInputs, identity.maximumInputs) + "; " +
         std::to_string(given) + (given == 1 ? " was given" : " were given");
}

std::uint32_t InputsForOnePicture(const client::ModuleIdentity& identity) {
  if (identity.maximumInputs == 0) return 0;
  // Example: minimum 0 and maximum 3 give 1; minimum 2 gives 2.
  return std::max<std::uint32_t>(identity.minimumInputs, 1);
}

std::vector<const TextureInfo*> SamePictureOnEveryInput(const client::ModuleIdentity& identity,
                                                        const TextureInfo& picture) {
  // Every entry points at the same `picture`, which must outlive the returned list.
  return std::vector<const TextureInfo*>(InputsForOnePicture(identity), &picture);
}

}  // namespace plughost
