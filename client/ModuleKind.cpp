/*
 * Sorts a module by the input counts it reports into source, effect, mixer or other, and turns
 * that into a word for messages; only the other kind falls back to printing the raw counts.
 */
#include "client/ModuleKind.h"

namespace client {

ModuleKind KindOf(std::uint32_t minimumInputs, std::uint32_t maximumInputs) {
  if (minimumInputs == 0 && maximumInputs == 0) return ModuleKind::kSource;
  if (minimumInputs == 1 && maximumInputs == 1) return ModuleKind::kEffect;
  // A maximum below the minimum cannot be fed at all: no kind a host could run.
  if (minimumInputs >= 2 && maximumInputs >= minimumInputs) return ModuleKind::kMixer;
  return ModuleKind::kOther;
}

const char* KindWord(ModuleKind kind) {
  switch (kind) {
    case ModuleKind::kSource:
      return "source";
    case ModuleKind::kEffect:
      return "effect";
    case ModuleKind::kMixer:
      return "mixer";
    case ModuleKind::kOther:
      // kOther breaks out to the shared return below, which also answers for any value outside the
      // four enumerators.
      break;
  }
  return "other";
}

std::string ModuleKindName(std::uint32_t minimumInputs, std::uint32_t maximumInputs) {
  const ModuleKind kind = KindOf(minimumInputs, maximumInputs);
  if (kind != ModuleKind::kOther) return KindWord(kind);
  // For example (2, 1) fails every test in KindOf and reads "2 to 1 inputs".
  return std::to_string(minimumInputs) + " to " + std::to_string(maximumInputs) + " inputs";
}

}  // namespace client
