// A module lives through what a host does with it over a session: ReleaseModule and InitModule
// again (a host that drops and takes up a module without unloading it), and being unloaded and
// loaded again in the same process (a host rescanning its plugins; each load a fresh copy of
// the file, so that the loader does not hand back the module already loaded). After each the
// module gives the same identity and parameter answers as at load, and an instance is created,
// drawn and destroyed. A module that keeps state across the release, or leaves something of
// itself behind at unload (a callback, a thread, a handler) that the next load trips over, fails
// here. 2 cycles at level 2 up to 100 at level 10, each one of each.
#include "tools/plughost/check/rig/DrawingRig.h"
#include "tools/plughost/check/rig/ModuleAnswers.h"
#include "tools/plughost/check/rig/Registry.h"

namespace plughost::check {
namespace {

constexpr int kCycles[] = {0, 0, 2, 3, 5, 10, 20, 30, 50, 70, 100};
constexpr std::uint32_t kWidth = 64, kHeight = 48;

// Fails unless `answers` are those read at load; `when` says after what.
bool SameAsAtLoad(CheckContext& context, const Answers& loaded, const Answers& answers,
                  const std::string& when) {
  std::string query, was, now;
  if (!FirstDifference(loaded, answers, &query, &was, &now)) return true;
  context.Fail(Answered(query, was) + " as at load", "after " + when + ": " + now);
  return false;
}

// An instance of `module` created, drawn once and destroyed.
bool InstanceWorks(CheckContext& context, client::PluginModule& module, DrawingRig& bench,
                   double seconds) {
  client::InstanceSession session;
  if (!StartSession(context, module, &session, kWidth, kHeight) ||
      !Draw(context, session, bench, seconds)) {
    return false;
  }
  context.Call("DestroyInstance");
  if (session.End()) return true;
  context.Fail("DestroyInstance succeeds", "it failed");
  return false;
}

bool ReleaseAndInitialise(CheckContext& context, const Answers& loaded) {
  client::PluginModule& module = context.Module();
  context.Call("ReleaseModule");
  module.Call(FunctionCode::ReleaseModule);
  context.Call("InitModule");
  const HostWord status = module.Call(FunctionCode::InitModule);
  if (static_cast<std::uint32_t>(status) != kSuccess) {
    context.Fail("InitModule after ReleaseModule answers success (0)",
                 "it answered " + Word(status));
    return false;
  }
  context.Call("every identity and parameter query");
  return SameAsAtLoad(context, loaded, ReadAnswers(module), "ReleaseModule and InitModule");
}

// Loads a fresh copy of the module's file, asks it everything, uses it and unloads it.
bool LoadAgain(CheckContext& context, const Answers& loaded, DrawingRig& bench, double seconds) {
  const std::string path = context.Module().Path();
  context.Call("load the module again from a fresh copy of its file (" + std::string(kLoadCall) +
               ")");
  client::PluginModule again;
  std::string error;
  if (!again.Load(path, &error, client::Loading::kPrivateCopy)) {
    context.Fail("the module loads again", error);
    return false;
  }
  context.Call("every identity and parameter query");
  if (!SameAsAtLoad(context, loaded, ReadAnswers(again), "loading it again") ||
      !InstanceWorks(context, again, bench, seconds)) {
    return false;
  }
  context.Call("ReleaseModule, unload the copy");
  return true;
}

class ModuleLife final : public Check {
 public:
  CheckInfo Info() const override {
    return {"module-life", "instances", 2,
            "the module is released and initialised, unloaded and loaded again", true};
  }
  std::string Intensity(int level) const override {
    return std::to_string(kCycles[level]) + " cycles";
  }
  void Run(CheckContext& context) const override {
    DrawingRig bench;
    if (!MakeRig(context, kWidth, kHeight, &bench)) return;
    context.Call("every identity and parameter query");
    const Answers loaded = ReadAnswers(context.Module());
    for (int cycle = 0; cycle < kCycles[context.Level()]; ++cycle) {
      const double seconds = 0.04 * cycle;
      context.Begin();
      if (!ReleaseAndInitialise(context, loaded) ||
          !InstanceWorks(context, context.Module(), bench, seconds)) {
        return;
      }
      context.Begin();
      if (!LoadAgain(context, loaded, bench, seconds)) return;
    }
  }
};

CHECK_REGISTER(ModuleLife);

}  // namespace
}  // namespace plughost::check
