/*
 * Compares each item of a GL state snapshot taken after a module's call with either the state as
 * handed over or the defaults noted at the first hand-over, and fails or warns through the check's
 * context. HandOver resets and snapshots, so it must run before Judge has anything to compare
 * against.
 */
#include "tools/plughost/check/rig/StateJudge.h"

#include <vector>

#include "client/HostGLState.h"

namespace plughost::check {

namespace {

// More differing items than this in one report are counted, not named.
constexpr std::size_t kMostNamed = 12;

// Joins up to 12 lines with "; "; 15 lines give the first 12 followed by "; and 3 more".
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size() && i < kMostNamed; ++i) {
    text += (i ? "; " : "") + lines[i];
  }
  if (lines.size() > kMostNamed) {
    text += "; and " + std::to_string(lines.size() - kMostNamed) + " more";
  }
  return text;
}

}  // namespace

void StateJudge::HandOver(std::uint32_t framebuffer, const ViewportRect& viewport) {
  client::ResetGLState(framebuffer, viewport);
  handed = Take();
  // Defaults are noted only while none are, so later hand-overs change `handed` alone.
  if (defaults.Items().empty()) defaults = handed;
}

bool StateJudge::Judge(const GLStateSnapshot& after, const std::string& call) {
  std::vector<std::string> failures, warnings;
  for (const GLStateItem& item : after.Items()) {
    // An item missing from the reference snapshot, or one equal to it, is passed over.
    const GLStateItem* expected = (item.handed ? handed : defaults).Find(item.name);
    if (!expected || expected->value == item.value) continue;
    (item.lenient ? warnings : failures)
        .push_back(item.name + ": expected " + expected->value +
                   (item.handed ? " (as handed)" : " (default)") + ", got " + item.value +
                   " after " + call);
  }
  // Any failure fails the check with every differing item, and that call's warnings are then not
  // reported.
  if (!failures.empty()) {
    context.Fail("the GL state as handed over, every other piece at its default, after each call",
                 Joined(failures));
    return false;
  }
  // With kIgnore, lenient differences are dropped and Judge answers true.
  if (!warnings.empty() && setBeforeUse == SetBeforeUse::kWarn) {
    context.Warn(Joined(warnings) +
                 " (harmless to a host that sets these before it uses them, as most do)");
  }
  return true;
}

}  // namespace plughost::check
