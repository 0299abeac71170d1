// Every function code that works on an instance refuses a null instance with the failure word
// instead of reaching through it. Each is sent a valid input record, so that only the missing
// instance can go wrong.
#include <cstdio>

#include "tools/plughost/check/rig/Registry.h"

namespace plughost::check {
namespace {

struct Records {
  FrameInput frame{0, 0, nullptr, 0};
  double time = 1.0;
  ViewportRect viewport{0, 0, 64, 48};
  ParameterValueInput value{};
  TempoInput tempo{120.0f, 0.0f};
  HostIdentityInput identity{"plughost", "check"};
  ElementValueInput element{0, 0, 0.0f};
  PendingEventQuery events{0, 0, nullptr};
  char text[64] = {};
  TextFetchRequest fetch{0, 0, text, sizeof text};
};

struct Probe {
  FunctionCode code;
  const char* name;
  HostWord input;
  bool pointerAnswer;  // a text answer: a null pointer also refuses
};

std::vector<Probe> Probes(Records& r) {
  auto at = [](const void* record) { return reinterpret_cast<HostWord>(record); };
  return {
      {FunctionCode::DrawFrame, "DrawFrame", at(&r.frame), false},
      {FunctionCode::DestroyInstance, "DestroyInstance", 0, false},
      {FunctionCode::SendHostTime, "SendHostTime", at(&r.time), false},
      {FunctionCode::ResizeInstance, "ResizeInstance", at(&r.viewport), false},
      {FunctionCode::WriteParameter, "WriteParameter", at(&r.value), false},
      {FunctionCode::ReadParameter, "ReadParameter", 0, false},
      {FunctionCode::QueryParameterDisplay, "QueryParameterDisplay", 0, true},
      {FunctionCode::SendTempo, "SendTempo", at(&r.tempo), false},
      {FunctionCode::SendHostIdentity, "SendHostIdentity", at(&r.identity), false},
      {FunctionCode::ConnectInstance, "ConnectInstance", 0, false},
      {FunctionCode::DisconnectInstance, "DisconnectInstance", 0, false},
      {FunctionCode::WriteElementValue, "WriteElementValue", at(&r.element), false},
      {FunctionCode::FetchPendingEvents, "FetchPendingEvents", at(&r.events), false},
      {FunctionCode::FetchInstanceText, "FetchInstanceText", at(&r.fetch), false},
  };
}

class NullInstance final : public Check {
 public:
  CheckInfo Info() const override {
    return {"null-instance", "loading", 1, "instance codes refuse a null instance", false};
  }
  void Run(CheckContext& context) const override {
    Records records;
    const std::vector<client::ParameterInfo>& parameters = context.Module().Parameters();
    for (Probe probe : Probes(records)) {
      // Parameter 0's value is a text pointer when it is text-valued: null refuses too.
      if (probe.code == FunctionCode::ReadParameter) {
        probe.pointerAnswer = !parameters.empty() && parameters[0].textValued;
      }
      context.Begin();
      context.Call(std::string(probe.name) + " with a valid record and no instance");
      const HostWord answer = context.Module().Call(probe.code, probe.input, nullptr);
      const bool refused =
          static_cast<std::uint32_t>(answer) == kFailure || (probe.pointerAnswer && answer == 0);
      if (!refused) {
        char got[48];
        std::snprintf(got, sizeof got, "0x%016llX", static_cast<unsigned long long>(answer));
        context.Fail(std::string(probe.name) + " answers the failure word 0xFFFFFFFF",
                     std::string("it answered ") + got);
        return;
      }
    }
  }
};

CHECK_REGISTER(NullInstance);

}  // namespace
}  // namespace plughost::check
