/*
 * Runs the first-instance step by calling the module's functions directly with CallWith and
 * reading the raw answer words, not through an InstanceSession. It also gives the runner helpers
 * to choose which check reports a failed step and to word the skips that follow. Run creates an
 * instance, sends the host identity, and destroys the instance whether or not the identity was
 * accepted.
 */
#include "tools/plughost/check/rig/FirstInstance.h"

#include "tools/plughost/check/rig/DrawingRig.h"
#include "tools/plughost/platform/PlughostIdentity.h"

namespace plughost::check {

namespace {

constexpr ViewportRect kFirstViewport{0, 0, 64, 48};

std::string CodeText(FunctionCode code) {
  return "(code " + std::to_string(static_cast<std::uint32_t>(code)) + ")";
}

// The answer as a host reads it: a status word in the low half, for the codes that answer one.
std::uint32_t Low(HostWord word) {
  // Only the low 32 bits are compared, so 0xFFFFFFFF00000002 reads as 2.
  return static_cast<std::uint32_t>(word & 0xFFFFFFFFu);
}

class FirstInstance : public Check {
 public:
  CheckInfo Info() const override {
    return {kFirstInstanceName, "instances", 2,
            "an instance is created and takes the host identity", true};
  }

  void Run(CheckContext& context) const override {
    client::PluginModule& module = context.Module();
    ViewportRect viewport = kFirstViewport;
    context.Call("CreateInstance " + ViewportText(viewport));
    std::size_t logged = client::ModuleLog::Count();
    const HostWord created = module.CallWith(FunctionCode::CreateInstance, &viewport);
    // A zero word and kFailureWord both mean no instance was made, so there is nothing to destroy.
    if (created == 0 || created == kFailureWord) {
      context.Fail("CreateInstance " + CodeText(FunctionCode::CreateInstance) +
                       " of the viewport " + ViewportText(kFirstViewport) + " answers an instance",
                   "it answered " + Word(created) + LoggedSince(logged));
      return;
    }
    void* instance = reinterpret_cast<void*>(created);
    context.Call(std::string("SendHostIdentity ") + kHostName);
    HostIdentityInput identity{kHostName, kHostVersion};
    // The log mark is taken again so that a second failure quotes only what SendHostIdentity
    // logged.
    logged = client::ModuleLog::Count();
    const HostWord answer = module.CallWith(FunctionCode::SendHostIdentity, &identity, instance);
    if (Low(answer) != kSuccess) {
      context.Fail("SendHostIdentity " + CodeText(FunctionCode::SendHostIdentity) +
                       " of the host name \"" + kHostName + "\", version \"" + kHostVersion +
                       "\" answers success (0x0)",
                   "it answered " + Word(answer) + LoggedSince(logged));
    }
    // No return follows the identity failure, so the instance is destroyed either way.
    context.Call("DestroyInstance");
    module.DestroyInstance(instance);
  }
};

}  // namespace

const Check& FirstInstanceStep() {
  // Built once, on the first call, and shared after that.
  static const FirstInstance step;
  return step;
}

bool NeedsInstance(const Check& check) {
  return check.Info().needsGL;
}

const Check* CauseOwner(const std::vector<const Check*>& checks) {
  const Check* first = nullptr;
  for (const Check* check : checks) {
    if (!NeedsInstance(*check)) continue;
    // instance-life is chosen wherever it stands in `checks`; otherwise the first check that needs
    // an instance is kept.
    if (std::string(check->Info().name) == "instance-life") return check;
    if (!first) first = check;
  }
  return first;
}

std::string NeedsInstanceReason(const Result& cause) {
  std::string step = cause.calls.empty() ? "CreateInstance" : cause.calls.back();
  // Only the call's first word is kept, so "CreateInstance 0,0 64x48" becomes "CreateInstance".
  // With no calls noted, the step counts as stopped at CreateInstance, and any status other than
  // crashed or timed out reads as refused.
  step = step.substr(0, step.find(' '));
  const char* outcome = cause.status == Status::kCrashed    ? "crashed"
                        : cause.status == Status::kTimedOut ? "did not return"
                                                            : "refused";
  return "needs an instance (" + step + " " + outcome + "), see " + cause.name;
}

}  // namespace plughost::check
