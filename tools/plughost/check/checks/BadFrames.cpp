// Records a careless or hostile host sends to a live instance, answered without harm. Every code
// that reads a record through its input word, sent a null input, answers its failure word (a
// null pointer or the failure word for a pointer answer); FetchPendingEvents with an array of
// capacity 0 writes nothing into it; WriteParameter and QueryParameterDisplay of ids no
// parameter has answer failure (ReadParameter's answer is a float a host cannot tell from a
// value, so only that it returns is asked). Afterwards the instance holds the values it held and
// draws. Then DrawFrame with input entries that are null (the record allows them), with a count
// above zero and no array, and with fewer inputs than the module's minimum: a module may draw
// without the input or refuse the frame, both are a host's everyday lot, but it may not crash,
// raise a GL error or leave the GL state other than handed.
#include <algorithm>
#include <vector>

#include "tools/plughost/check/rig/DrawingRig.h"
#include "tools/plughost/check/rig/Registry.h"
#include "tools/plughost/check/rig/StateJudge.h"

namespace plughost::check {
namespace {

constexpr std::uint32_t kWidth = 64, kHeight = 48;
constexpr int kTextureUnits = 16;

struct NullInputCode {
  FunctionCode code;
  const char* name;
  bool pointerAnswer;  // null also means failure
};

constexpr NullInputCode kNullInputCodes[] = {
    {FunctionCode::WriteParameter, "WriteParameter", false},
    {FunctionCode::DrawFrame, "DrawFrame", false},
    {FunctionCode::SendHostTime, "SendHostTime", false},
    {FunctionCode::ResizeInstance, "ResizeInstance", false},
    {FunctionCode::QueryElementName, "QueryElementName", true},
    {FunctionCode::QueryElementValue, "QueryElementValue", false},
    {FunctionCode::WriteElementValue, "WriteElementValue", false},
    {FunctionCode::SendTempo, "SendTempo", false},
    {FunctionCode::SendHostIdentity, "SendHostIdentity", false},
    {FunctionCode::FetchPendingEvents, "FetchPendingEvents", false},
    {FunctionCode::FetchInstanceText, "FetchInstanceText", false},
};

bool NullInputs(CheckContext& context, void* instance) {
  for (const NullInputCode& probe : kNullInputCodes) {
    const std::string call = std::string(probe.name) + " with a null input, on an instance";
    context.Call(call);
    const HostWord answer = context.Module().Call(probe.code, 0, instance);
    if (static_cast<std::uint32_t>(answer) == kFailure || (probe.pointerAnswer && answer == 0)) {
      continue;
    }
    context.Fail(call + " answers the failure word 0xFFFFFFFF", "it answered " + Word(answer));
    return false;
  }
  return true;
}

bool NoRoomForEvents(CheckContext& context, void* instance) {
  std::vector<unsigned char> guard(4 * sizeof(ParameterEvent), 0xA5);
  const std::vector<unsigned char> handed = guard;
  PendingEventQuery query{0, 0, reinterpret_cast<ParameterEvent*>(guard.data())};
  const std::string call = "FetchPendingEvents with an array of capacity 0";
  context.Call(call);
  const HostWord answer =
      context.Module().CallWith(FunctionCode::FetchPendingEvents, &query, instance);
  if (guard != handed) {
    context.Fail(call + " writes nothing into the array", "it wrote into it");
    return false;
  }
  if (static_cast<std::uint32_t>(answer) == kSuccess && query.count != 0) {
    context.Fail(call + " writes a count of at most 0 items",
                 "it wrote " + std::to_string(query.count) + ", more items than the array holds");
    return false;
  }
  return true;
}

bool UnknownIds(CheckContext& context, void* instance) {
  const auto count = static_cast<std::uint32_t>(context.Module().Parameters().size());
  for (const std::uint32_t id : {count, 0xFFFFu, 0xFFFFFFFFu}) {
    if (id < count) continue;
    const std::string of = " of parameter " + std::to_string(id) + " (there is none)";
    ParameterValueInput value{};
    value.id = id;
    value.value.floatValue = 0.5f;
    context.Call("WriteParameter" + of + " = 0.5");
    HostWord answer = context.Module().CallWith(FunctionCode::WriteParameter, &value, instance);
    if (static_cast<std::uint32_t>(answer) != kFailure) {
      context.Fail("WriteParameter" + of + " answers the failure word 0xFFFFFFFF",
                   "it answered " + Word(answer));
      return false;
    }
    context.Call("ReadParameter" + of);
    context.Module().Call(FunctionCode::ReadParameter, id, instance);
    context.Call("QueryParameterDisplay" + of);
    answer = context.Module().Call(FunctionCode::QueryParameterDisplay, id, instance);
    if (answer != 0 && answer != kFailureWord) {
      context.Fail("QueryParameterDisplay" + of + " answers a null pointer or the failure word",
                   "it answered " + Word(answer));
      return false;
    }
  }
  return true;
}

// Every float-valued parameter's value, as the instance reads it; "" for one it cannot read.
std::vector<std::string> Values(client::InstanceSession& session) {
  std::vector<std::string> values;
  for (const client::ParameterInfo& parameter : session.Module().Parameters()) {
    float value = 0.0f;
    std::string text;
    const bool read = !parameter.textValued && session.ReadValue(parameter, &value, &text);
    values.push_back(read ? Number(value) : "");
  }
  return values;
}

// After the bad records, the instance still holds its values and draws a frame.
bool StillWhole(CheckContext& context, client::InstanceSession& session, DrawingRig& bench,
                const std::vector<std::string>& before) {
  const std::vector<std::string> after = Values(session);
  const auto& parameters = context.Module().Parameters();
  for (std::size_t i = 0; i < parameters.size() && i < after.size(); ++i) {
    if (after[i] == before[i]) continue;
    context.Fail(parameters[i].name + " still reads " + before[i] + " after the bad records",
                 "it reads " + after[i]);
    return false;
  }
  if (!Draw(context, session, bench, 0.5)) return false;
  if (session.GLErrors().empty()) return true;
  context.Fail("no GL error after DrawFrame", session.GLErrors());
  return false;
}

// A frame a host may send on a bad day, and what it is called in the calls.
struct OddFrame {
  std::string name;
  FrameInput frame;
};

std::vector<OddFrame> OddFrames(const DrawingRig& bench, const client::ModuleIdentity& identity,
                                const std::vector<const TextureInfo*>& nullEntries) {
  const FrameInput good = bench.Frame();
  const auto count = static_cast<std::uint32_t>(nullEntries.size());
  std::vector<OddFrame> frames = {
      {count == 1 ? "an input texture entry that is null"
                  : std::to_string(count) + " input texture entries, all null",
       {count, 0, nullEntries.data(), good.hostFramebuffer}},
      {"inputTextureCount " + std::to_string(count) + " and a null array",
       {count, 0, nullptr, good.hostFramebuffer}},
  };
  if (identity.minimumInputs > 0) {
    const std::uint32_t fewer = InputsFor(identity) - 1;
    frames.push_back({std::to_string(fewer) + " inputs, fewer than the minimum of " +
                          std::to_string(identity.minimumInputs),
                      {fewer, 0, good.inputTextures, good.hostFramebuffer}});
  }
  return frames;
}

bool DrawsOddFrame(CheckContext& context, client::InstanceSession& session, const DrawingRig& bench,
                   StateJudge& judge, const OddFrame& odd) {
  const std::string call = "DrawFrame with " + odd.name;
  context.Call("SendHostTime 0.5, " + call);
  judge.HandOver(bench.Frame().hostFramebuffer, {0, 0, bench.Width(), bench.Height()});
  client::FrameClock clock;
  clock.hostSeconds = 0.5;
  std::string refused;
  session.DrawFrame(odd.frame, clock, &refused);  // drawn or refused: both are allowed
  if (!session.GLErrors().empty()) {
    context.Fail("no GL error after " + call, session.GLErrors());
    return false;
  }
  return judge.After(call);
}

class BadFrames final : public Check {
 public:
  CheckInfo Info() const override {
    return {"bad-frames", "records", 2,
            "an instance refuses null records and unknown ids; odd frames do no harm", true};
  }
  void Run(CheckContext& context) const override {
    DrawingRig bench;
    if (!MakeRig(context, kWidth, kHeight, &bench)) return;
    // The pieces a host sets before use are gl-state's to warn of.
    StateJudge judge(context, kTextureUnits, StateJudge::SetBeforeUse::kIgnore);
    judge.HandOver(bench.Frame().hostFramebuffer, {0, 0, kWidth, kHeight});  // the defaults
    client::InstanceSession session;
    if (!StartSession(context, &session, kWidth, kHeight)) return;
    const std::vector<std::string> values = Values(session);
    if (!NullInputs(context, session.Handle()) || !NoRoomForEvents(context, session.Handle()) ||
        !UnknownIds(context, session.Handle()) || !StillWhole(context, session, bench, values)) {
      return;
    }
    const std::uint32_t inputs = std::max<std::uint32_t>(InputsFor(context.Module().Identity()), 1);
    const std::vector<const TextureInfo*> nullEntries(inputs, nullptr);
    for (const OddFrame& odd : OddFrames(bench, context.Module().Identity(), nullEntries)) {
      if (!DrawsOddFrame(context, session, bench, judge, odd)) return;
    }
  }
};

CHECK_REGISTER(BadFrames);

}  // namespace
}  // namespace plughost::check
