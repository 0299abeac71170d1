// Judges the GL state a module leaves after a call against what the host handed it: the pieces
// the host hands over (its framebuffer, the viewport) as handed, every other piece at the
// default read from the context at the first hand-over. Pieces a host sets before it uses them
// are a warning; the rest fail the check. Used by every check that watches the state.
#pragma once

#include <cstdint>
#include <string>

#include "host/HostInterface.h"
#include "tools/plughost/check/rig/CheckContext.h"
#include "tools/plughost/check/rig/GLStateSnapshot.h"

namespace plughost::check {

class StateJudge {
 public:
  // What becomes of the pieces a host sets before it uses them, left changed: a warning, or
  // nothing (for checks that leave them to gl-state).
  enum class SetBeforeUse { kWarn, kIgnore };

  // Reads texture units 0 up to `units`.
  StateJudge(CheckContext& context, int units, SetBeforeUse setBeforeUse = SetBeforeUse::kWarn)
      : context(context), units(units), setBeforeUse(setBeforeUse) {}

  // Hands `framebuffer` and `viewport` over as a host does (client::ResetGLState) and notes
  // the state so handed; the first hand-over, made before the module's first call, also
  // notes the defaults.
  void HandOver(std::uint32_t framebuffer, const ViewportRect& viewport);
  // The state now, for Judge.
  GLStateSnapshot Take() const { return GLStateSnapshot::Take(units); }
  // After(call) judges the state now; Judge judges `after`, read after `call` (before a later
  // hand-over). False after failing the check when a piece of state is left as a host may not
  // find it; warns (once) of the pieces a host sets before it uses them.
  bool After(const std::string& call) { return Judge(Take(), call); }
  bool Judge(const GLStateSnapshot& after, const std::string& call);

 private:
  CheckContext& context;
  int units;
  SetBeforeUse setBeforeUse;
  GLStateSnapshot defaults, handed;
};

}  // namespace plughost::check
