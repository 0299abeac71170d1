// A plugin class of the tests' own, built as a module from the same host and framework code as
// the effect. Every operation journals itself and obeys the switches of TestPluginKnobs, so the
// tests can reach the paths the effect never takes: refusing factories and hooks, failing or
// throwing operations, text-valued parameters and pending events. It makes no GL call.
#include <cstdio>
#include <new>
#include <string>

#include "framework/CFFGLPlugin.h"
#include "host/HostLog.h"
#include "host/PluginInfo.h"
#include "tests/testplugin/TestPluginKnobs.h"

namespace {

// This module copy's one knobs object. TestPluginControl answers its address, and the instances,
// the factory and both hooks read their switches from it and write their observations into it.
TestPluginKnobs knobs;

// Journals the operation and throws when the knobs ask for it.
void Enter(const char* operation, const std::string& detail = std::string()) {
  // The entry is journalled before the throw check, so an operation made to throw still shows in
  // the journal. Without a detail the entry is the bare word, which is also what throwIn is
  // compared against.
  knobs.journal.push_back(detail.empty() ? std::string(operation)
                                         : std::string(operation) + " " + detail);
  if (knobs.throwIn == operation) throw std::bad_alloc();
}

// For example, id 0 and value 0.25 give "0 0.25", so the journal reads "ApplyFloat 0 0.25".
std::string Describe(std::uint32_t id, float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%u %g", static_cast<unsigned>(id), static_cast<double>(value));
  return text;
}

class TestPlugin : public CFFGLPlugin {
 public:
  // "ctor" is entered first. A constructor made to throw therefore declares nothing and never
  // reaches the liveInstances increment at its end.
  TestPlugin() : CFFGLPlugin(knobs.optionalCapability) {
    Enter("ctor");
    if (knobs.declareParameters) {
      DeclareOptionParameter(kTestMode, "Mode", 3, 2.0f);
      DeclareOptionElement(kTestMode, 0, "A", 0.0f);
      DeclareOptionElement(kTestMode, 1, "B", 1.0f);
      DeclareOptionElement(kTestMode, 2, "C", 2.0f);
      DeclareParameter(kTestLevel, "Level", ParamTypeUnitFloat, 0.25f);
      DeclareParameter(kTestLabel, "Label", ParamTypeAltText, 0.0f);
      DeclareParameter(kTestCaption, "Caption", ParamTypeText, 0.0f);
      // Caption was declared just above, so the pointer is used without a null check.
      ParameterSpec* caption = Find(kTestCaption);
      caption->defaultText = "hello";
      caption->sharedText = "shared";
      caption->instanceText = "instance";
    }
    // Pending events for ids that Find does not answer are dropped; this covers every id when
    // declareParameters is false.
    for (const auto& [id, word] : knobs.pendingEvents) {
      if (ParameterSpec* spec = Find(id)) spec->pendingEvent = word;
    }
    SetMinimumInputs(knobs.minimumInputs);
    SetMaximumInputs(knobs.maximumInputs);
    // Records the base's values right after construction, so the knobs hold them before any send.
    RecordHostState();
    ++knobs.liveInstances;
  }
  // The destructor journals directly instead of through Enter, so throwIn can never make it throw.
  ~TestPlugin() override {
    knobs.journal.emplace_back("dtor");
    --knobs.liveInstances;
  }

  // The log line is written and the base's InitGL runs, but the answer is always initGLResult,
  // whatever the base did.
  std::uint32_t InitGL(const ViewportRect* viewport) override {
    Enter("InitGL");
    WriteHostLog(knobs.initGLLogLine);
    CFFGLPlugin::InitGL(viewport);
    return knobs.initGLResult;
  }
  std::uint32_t ShutdownGL() override {
    Enter("ShutdownGL");
    return knobs.shutdownGLResult;
  }
  std::uint32_t ApplyFloatParameter(std::uint32_t id, float value) override {
    Enter("ApplyFloat", Describe(id, value));
    // failApplyId is signed 64-bit, so its -1 matches no 32-bit id. The failure check comes before
    // storing, so a failed id leaves the stored value as it was.
    if (static_cast<std::int64_t>(id) == knobs.failApplyId) return kFailure;
    if (id == kTestLevel)
      level = value;
    else if (id == kTestMode)
      mode = value;
    else
      return kFailure;
    return kSuccess;
  }
  std::uint32_t ApplyTextParameter(std::uint32_t id, const char* text) override {
    Enter("ApplyText", std::to_string(id) + " " + (text ? text : "(null)"));
    // A null text is journalled as "(null)" and fails before anything is stored.
    if (static_cast<std::int64_t>(id) == knobs.failApplyId || !text) return kFailure;
    if (id == kTestCaption)
      caption = text;
    else if (id == kTestLabel)
      label = text;
    else
      return kFailure;
    return kSuccess;
  }
  float ReadFloatParameter(std::uint32_t id) override {
    Enter("ReadFloat");
    // Ids other than Level and Mode read as 0.
    return id == kTestLevel ? level : id == kTestMode ? mode : 0.0f;
  }
  HostWord ReadTextParameter(std::uint32_t id) override {
    Enter("ReadText");
    // The answer points into the caption string's buffer and stays valid only until the caption is
    // next applied or the instance is destroyed.
    if (id == kTestCaption) return reinterpret_cast<HostWord>(caption.c_str());
    return CFFGLPlugin::ReadTextParameter(id);
  }
  std::uint32_t RenderFrame(const FrameInput*) override {
    Enter("RenderFrame");
    return knobs.renderResult;
  }
  std::uint32_t UpdateHostTime(double time) override {
    Enter("UpdateHostTime");
    // The base runs first, so RecordHostState copies what it has just stored.
    const std::uint32_t status = CFFGLPlugin::UpdateHostTime(time);
    RecordHostState();
    return status;
  }
  void UpdateTempo(float beatsPerMinute, float phase) override {
    Enter("UpdateTempo");
    CFFGLPlugin::UpdateTempo(beatsPerMinute, phase);
    RecordHostState();
  }
  void UpdateHostIdentity(const char* name, const char* version) override {
    Enter("UpdateHostIdentity");
    CFFGLPlugin::UpdateHostIdentity(name, version);
    RecordHostState();
  }
  void UpdateSampleRate(std::uint32_t rate) override {
    Enter("UpdateSampleRate");
    CFFGLPlugin::UpdateSampleRate(rate);
    RecordHostState();
  }
  std::uint32_t QueryInputState(std::uint32_t slot) override {
    Enter("QueryInputState");
    return CFFGLPlugin::QueryInputState(slot);
  }
  void* QueryPluginData() override {
    Enter("QueryPluginData");
    return knobs.pluginData;
  }
  std::uint32_t HostConnect() override {
    Enter("HostConnect");
    return knobs.hostConnectResult;
  }
  std::uint32_t HostDisconnect() override {
    Enter("HostDisconnect");
    return knobs.hostDisconnectResult;
  }
  std::uint32_t ApplyViewport(const ViewportRect* viewport) override {
    Enter("ApplyViewport");
    return CFFGLPlugin::ApplyViewport(viewport);
  }

 private:
  // What the base stored, where the tests can see it.
  void RecordHostState() {
    knobs.tempo = tempo;
    knobs.barPhase = barPhase;
    knobs.hostName = hostName;
    knobs.hostVersion = hostVersion;
    knobs.sampleRate = sampleRate;
    knobs.hostTime = hostTime;
  }

  float level = 0.0f;
  float mode = 0.0f;
  std::string caption;
  std::string label;
};

// Every call is counted and *instance is cleared first, so only Make leaves an instance.
// AnswerSuccessWithNull answers success with a null instance.
std::uint32_t MakeTestPlugin(CFFGLPlugin** instance) {
  ++knobs.factoryCalls;
  *instance = nullptr;
  switch (knobs.factoryMode) {
    case TestPluginKnobs::FactoryMode::Make:
      *instance = new TestPlugin;
      return kSuccess;
    case TestPluginKnobs::FactoryMode::AnswerFailure:
      return kFailure;
    case TestPluginKnobs::FactoryMode::AnswerSuccessWithNull:
      return kSuccess;
  }
  // Reached only when factoryMode holds a value outside the enumerators.
  return kFailure;
}

// The call is counted before the throw check, so a throwing hook is still counted.
std::uint32_t InitHook() {
  ++knobs.initHookCalls;
  if (knobs.throwIn == "InitHook") throw std::bad_alloc();
  return knobs.initHookResult;
}

std::uint32_t DeinitHook() {
  ++knobs.deinitHookCalls;
  return kSuccess;
}

// Passes MakeTestPlugin and both hooks to PluginInfo.
const PluginInfo registration(MakeTestPlugin, "TP01", "FFGL Test Plugin", 2, 1, 1, 0, 0,
                              "A plugin class of the tests' own", "tests", 0, nullptr, InitHook,
                              DeinitHook);

}  // namespace

// It has C linkage and default visibility so that tests can look it up by its plain name in the
// loaded module.
extern "C" __attribute__((visibility("default"))) TestPluginKnobs* TestPluginControl() {
  return &knobs;
}
