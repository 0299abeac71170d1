#include "tools/plughost/check/rig/FuzzPlay.h"

#include <cmath>
#include <limits>
#include <set>

#include "client/HostGLState.h"
#include "tools/plughost/check/rig/DrawingRig.h"
#include "tools/plughost/check/rig/OddValues.h"
#include "tools/plughost/check/rig/StateJudge.h"
#include "tools/plughost/platform/PlughostIdentity.h"

namespace plughost::check {

namespace {

// The texture units whose state is judged, as gl-state judges them at level 2.
constexpr int kJudgedUnits = 16;
// Host times beyond this (and before 0, and back in time) are odd.
constexpr double kLongestOrdinaryTime = 1e6;

struct Slot {
  client::InstanceSession session;
  std::set<std::string> oddParameters;  // those with a value outside their range in force
  bool oddTempo = false;
  double lastTime = -std::numeric_limits<double>::infinity();  // the last ordinary host time
  int ordinaryFrames = kOrdinaryFrames;  // frames since the last with an odd value in force
};

glcontext::ColorFormat FormatOf(const std::string& name) {
  return name == "rgba16f"   ? glcontext::ColorFormat::kRGBA16F
         : name == "rgba32f" ? glcontext::ColorFormat::kRGBA32F
                             : glcontext::ColorFormat::kRGBA8;
}

bool OddTempo(float beatsPerMinute, float barPhase) {
  return !(beatsPerMinute > 0.0f && beatsPerMinute <= 1000.0f && barPhase >= 0.0f &&
           barPhase <= 1.0f);
}

class Player {
 public:
  explicit Player(CheckContext& context)
      : context(context), judge(context, kJudgedUnits, StateJudge::SetBeforeUse::kIgnore) {}
  ~Player() {
    for (Slot& slot : slots) {
      if (!slot.session.Active()) continue;
      judge.HandOver(0, slot.session.Viewport());
      slot.session.End();
    }
  }

  // False after failing the check.
  bool Play(const Step& step) {
    Slot& slot = slots[step.slot];
    judge.HandOver(0, slot.session.Active() ? slot.session.Viewport() : step.viewport);
    client::TakeGLErrors();
    switch (step.kind) {
      case StepKind::kCreate:
        return Create(slot, step) && Clean("CreateInstance");
      case StepKind::kResize:
        return Resize(slot, step) && Clean("ResizeInstance");
      case StepKind::kWrite:
        return Write(slot, step) && Clean("WriteParameter");
      case StepKind::kTempo:
        slot.oddTempo = OddTempo(step.beatsPerMinute, step.barPhase);
        context.Module().SendTempo(slot.session.Handle(), step.beatsPerMinute, step.barPhase);
        return Clean("SendTempo");
      case StepKind::kFrame:
        return Frame(slot, step);
      case StepKind::kDestroy:
        if (!slot.session.End()) {
          context.Fail("DestroyInstance succeeds", "it failed");
          return false;
        }
        return Clean("DestroyInstance");
    }
    return true;
  }

 private:
  // No GL error and the state as handed after `call`.
  bool Clean(const std::string& call) {
    const std::string errors = client::TakeGLErrors();
    if (!errors.empty()) {
      context.Fail("no GL error after any call", errors + " after " + call);
      return false;
    }
    return judge.After(call);
  }

  bool Create(Slot& slot, const Step& step) {
    slot.oddParameters.clear();
    slot.oddTempo = false;
    slot.lastTime = -std::numeric_limits<double>::infinity();
    slot.ordinaryFrames = kOrdinaryFrames;
    std::string error;
    const std::size_t logged = client::ModuleLog::Count();
    if (slot.session.Create(context.Module(), step.viewport, &error) ==
            client::StartStatus::kStarted &&
        slot.session.Introduce(kHostIdentity, {}, 0, &error) == client::StartStatus::kStarted) {
      return true;
    }
    context.Fail("an instance for a valid viewport", error + LoggedSince(logged));
    return false;
  }

  bool Resize(Slot& slot, const Step& step) {
    std::string error;
    if (slot.session.Resize(step.viewport, &error)) return true;
    context.Fail("ResizeInstance to a valid viewport succeeds", error);
    return false;
  }

  // A refused write is the module's right (a value outside the range); an accepted one outside
  // the range is in force until the next ordinary write.
  bool Write(Slot& slot, const Step& step) {
    for (const client::ParameterInfo& parameter : context.Module().Parameters()) {
      if (parameter.name != step.parameter || parameter.textValued) continue;
      slot.session.WriteFloat(parameter.id, step.value);
      const bool odd =
          !(step.value >= parameter.rangeMinimum && step.value <= parameter.rangeMaximum);
      if (odd) {
        slot.oddParameters.insert(parameter.name);
      } else {
        slot.oddParameters.erase(parameter.name);
      }
      return true;
    }
    context.Fail("a parameter named " + step.parameter, "the module has none");
    return false;
  }

  bool Frame(Slot& slot, const Step& step);

  CheckContext& context;
  StateJudge judge;
  Slot slots[kFuzzSlots];
};

bool Player::Frame(Slot& slot, const Step& step) {
  RigShape shape;
  const ViewportRect viewport = slot.session.Viewport();
  shape.width = viewport.width;
  shape.height = viewport.height;
  shape.marginX = viewport.x;
  shape.marginY = viewport.y;
  shape.format = FormatOf(step.format);
  shape.inputHardwareWidth = step.textureWidth;
  shape.inputHardwareHeight = step.textureHeight;
  DrawingRig bench;
  if (!MakeRig(context, shape, &bench)) return false;
  judge.HandOver(bench.Frame().hostFramebuffer, viewport);
  // The GL state is judged after frames of the shape gl-state draws: a viewport at 0,0 over
  // inputs of the picture's size. An offset viewport or larger inputs are held to what sizes
  // and picture-in-texture hold them to: drawn, no GL error, usable output.
  const bool plain = viewport.x == 0 && viewport.y == 0 && step.textureWidth <= viewport.width &&
                     step.textureHeight <= viewport.height;
  if (!DrawClean(context, slot.session, bench, step.seconds) ||
      (plain && !judge.After("DrawFrame"))) {
    return false;
  }
  const bool oddTime = !(step.seconds >= 0.0 && step.seconds <= kLongestOrdinaryTime &&
                         step.seconds >= slot.lastTime);
  if (!oddTime) slot.lastTime = step.seconds;
  const bool odd = oddTime || slot.oddTempo || !slot.oddParameters.empty();
  slot.ordinaryFrames = odd ? 0 : slot.ordinaryFrames + 1;
  if (shape.format == glcontext::ColorFormat::kRGBA8 || slot.ordinaryFrames < kOrdinaryFrames) {
    return true;
  }
  const std::string unusable = FirstUnusable(bench.FloatPixels(), bench.TargetWidth());
  if (unusable.empty()) return true;
  context.Fail("usable output: every channel finite, alpha within 0 to 1",
               unusable + " in a frame at " + bench.Describe());
  return false;
}

}  // namespace

void FuzzPlay::Run(CheckContext& context) const {
  Player player(context);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    context.Call(std::to_string(i + 1) + ": " + StepLine(steps[i]));
    if (!player.Play(steps[i])) return;
  }
}

}  // namespace plughost::check
