// An instance's life as the dispatcher leads it: creation (defaults seeded by id, GL loading,
// InitGL) and every way it can fail, connection on first draw or on request, teardown order,
// text-valued parameters, display texts in the shared 16-byte buffer, and exceptions thrown by
// instance code, which must end as the code's failure answer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "tests/testplugin/TestPluginHost.h"

using namespace testsupport;

namespace {

using Journal = std::vector<std::string>;

// Tests that check a 32-bit status or value compare through LoadedModule::Low; where the whole
// word matters, such as text pointers or kFailureWord, they compare the HostWord itself.
std::uint32_t Low(HostWord word) {
  return LoadedModule::Low(word);
}

// A test plugin module whose prototype exists and whose journal starts empty.
class Lifecycle : public ::testing::Test {
 protected:
  // The order matters: InitModule must answer kSuccess before any test runs, and the journal is
  // cleared afterwards so the module's own start-up calls never show up in a test's expected
  // journal.
  void SetUp() override {
    ASSERT_GL_CONTEXT();
    ASSERT_TRUE(module.ready()) << module.error();
    ASSERT_EQ(Low(module.Call(FunctionCode::InitModule)), kSuccess);
    knobs().journal.clear();
  }
  // The answer is ignored because some tests have already released the module themselves.
  void TearDown() override { module.Call(FunctionCode::ReleaseModule); }

  TestPluginKnobs& knobs() { return module.knobs(); }
  // Swapping leaves the knobs' journal empty, so each check sees only the calls made since the
  // previous take or clear.
  Journal TakeJournal() {
    Journal taken;
    taken.swap(knobs().journal);
    return taken;
  }
  // The viewport only has to live for the call. The answer is either the new instance's address or
  // kFailureWord.
  HostWord Create() {
    ViewportRect viewport{0, 0, 32, 32};
    return module.Call(FunctionCode::CreateInstance, &viewport);
  }
  // DestroyInstance takes no input (0). The instance goes in the third argument, as it does for
  // every instance-bound code in these tests.
  void Destroy(void* instance) {
    EXPECT_EQ(Low(module.Call(FunctionCode::DestroyInstance, 0, instance)), kSuccess);
  }

  TestPluginModule module;
};

// This is the journal of a successful seeding: the constructor, then one apply per parameter in id
// order 0 to 3. Id 3's default text is empty, which is why its entry ends in a space.
const Journal kSeeding = {"ctor", "ApplyFloat 0 0.25", "ApplyText 1 hello", "ApplyFloat 2 2",
                          "ApplyText 3 "};

// `head` is taken by value, so constants such as kSeeding stay unchanged when a tail is appended.
Journal Concat(Journal head, const Journal& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST_F(Lifecycle, CreationSeedsEveryDefaultByIdThenInitialisesGL) {
  const HostWord answer = Create();
  ASSERT_NE(answer, kFailureWord);
  ASSERT_NE(answer, HostWord{0});
  // A successful answer is the instance's address, so it is turned straight back into a pointer.
  void* instance = reinterpret_cast<void*>(answer);
  // Declared as 2, 0, 3, 1; seeded as 0, 1, 2, 3 with the prototype's defaults.
  EXPECT_EQ(TakeJournal(), Concat(kSeeding, {"InitGL"}));
  // The count is two because the prototype made in SetUp is still alive next to the new instance.
  EXPECT_EQ(knobs().liveInstances, 2);
  EXPECT_EQ(Low(module.Call(FunctionCode::ReadParameter, kTestLevel, instance)), BitsOf(0.25f));
  EXPECT_EQ(Low(module.Call(FunctionCode::ReadParameter, kTestMode, instance)), BitsOf(2.0f));
  EXPECT_STREQ(TextAt(module.Call(FunctionCode::ReadParameter, kTestCaption, instance)), "hello");
  Destroy(instance);
  // The three ReadParameter calls above add ReadFloat, ReadFloat, ReadText. Destroying then adds
  // ShutdownGL and dtor, with no HostDisconnect in between.
  EXPECT_EQ(TakeJournal(), (Journal{"ReadFloat", "ReadFloat", "ReadText", "ShutdownGL", "dtor"}))
      << "a never-connected instance is not disconnected";
}

TEST_F(Lifecycle, PluginWithoutParametersIsCreated) {
  // The module is released first so that the next prototype is built with declareParameters off.
  // The count query then answers 0, and the journal is cleared so that only the creation is
  // checked.
  module.Call(FunctionCode::ReleaseModule);
  knobs().declareParameters = false;
  EXPECT_EQ(Low(module.Call(FunctionCode::QueryParameterCount)), 0u);
  knobs().journal.clear();
  const HostWord answer = Create();
  ASSERT_NE(answer, kFailureWord);
  // With no parameters declared there is nothing to seed, so InitGL comes straight after the
  // constructor.
  EXPECT_EQ(TakeJournal(), (Journal{"ctor", "InitGL"}));
  Destroy(reinterpret_cast<void*>(answer));
}

// A creation that fails at some step: the journal of that creation, and afterwards nothing is
// left alive but the prototype.
struct CreationFailure {
  // `what` names the case, both in the test name and when gtest prints the parameter.
  const char* what;
  // `arrange` sets the switches that make this creation fail, just before Create is called.
  void (*arrange)(TestPluginKnobs&);
  Journal journal;
};

// Without this overload, gtest would print a failing case as raw bytes instead of its name.
void PrintTo(const CreationFailure& failure, std::ostream* out) {
  *out << failure.what;
}

class FailedCreation : public Lifecycle, public ::testing::WithParamInterface<CreationFailure> {};

TEST_P(FailedCreation, LeavesNoInstanceAndAnswersTheFailureWord) {
  GetParam().arrange(knobs());
  EXPECT_EQ(Create(), kFailureWord);
  EXPECT_EQ(TakeJournal(), GetParam().journal);
  // One live instance means that every partly built instance was destroyed and the prototype
  // survived.
  EXPECT_EQ(knobs().liveInstances, 1) << "only the prototype";
  // The failure was the instance's own: with the switches back, creation works.
  TestPluginKnobs defaults;
  // The live count is carried over because it tracks objects that still exist; only the switches
  // go back to their defaults.
  defaults.liveInstances = knobs().liveInstances;
  knobs() = defaults;
  const HostWord answer = Create();
  ASSERT_NE(answer, kFailureWord);
  Destroy(reinterpret_cast<void*>(answer));
}

// How far each failure gets: factory failures leave an empty journal, since no constructor runs. A
// throwing constructor logs only "ctor", with no dtor. A refused or throwing apply stops seeding
// at that id and destroys the instance without InitGL. Any non-zero InitGL answer, or a throw from
// InitGL, still gets ShutdownGL before dtor.
INSTANTIATE_TEST_SUITE_P(
    Lifecycle, FailedCreation,
    ::testing::Values(
        CreationFailure{
            "FactoryAnswersFailure",
            [](TestPluginKnobs& k) { k.factoryMode = TestPluginKnobs::FactoryMode::AnswerFailure; },
            {}},
        CreationFailure{"FactoryLeavesNull",
                        [](TestPluginKnobs& k) {
                          // The factory claims success but hands back no object, and this still
                          // ends as the failure word with an empty journal.
                          k.factoryMode = TestPluginKnobs::FactoryMode::AnswerSuccessWithNull;
                        },
                        {}},
        CreationFailure{
            "ConstructorThrows", [](TestPluginKnobs& k) { k.throwIn = "ctor"; }, {"ctor"}},
        CreationFailure{"FirstApplyRefused",
                        [](TestPluginKnobs& k) { k.failApplyId = 0; },
                        {"ctor", "ApplyFloat 0 0.25", "dtor"}},
        CreationFailure{"TextApplyRefused",
                        [](TestPluginKnobs& k) { k.failApplyId = 1; },
                        {"ctor", "ApplyFloat 0 0.25", "ApplyText 1 hello", "dtor"}},
        CreationFailure{"LastApplyRefused", [](TestPluginKnobs& k) { k.failApplyId = 3; },
                        Concat(kSeeding, {"dtor"})},
        CreationFailure{"ApplyThrows",
                        [](TestPluginKnobs& k) { k.throwIn = "ApplyText"; },
                        {"ctor", "ApplyFloat 0 0.25", "ApplyText 1 hello", "dtor"}},
        CreationFailure{"InitGLRefuses", [](TestPluginKnobs& k) { k.initGLResult = kFailure; },
                        Concat(kSeeding, {"InitGL", "ShutdownGL", "dtor"})},
        CreationFailure{"InitGLAnswersOtherNonZero", [](TestPluginKnobs& k) { k.initGLResult = 1; },
                        Concat(kSeeding, {"InitGL", "ShutdownGL", "dtor"})},
        CreationFailure{"InitGLThrows", [](TestPluginKnobs& k) { k.throwIn = "InitGL"; },
                        Concat(kSeeding, {"InitGL", "ShutdownGL", "dtor"})},
        CreationFailure{"InitGLRefusesAndShutdownThrows",
                        [](TestPluginKnobs& k) {
                          // Even when ShutdownGL throws during the cleanup of a refused InitGL,
                          // dtor still runs and creation still answers the failure word.
                          k.initGLResult = kFailure;
                          k.throwIn = "ShutdownGL";
                        },
                        Concat(kSeeding, {"InitGL", "ShutdownGL", "dtor"})}),
    [](const ::testing::TestParamInfo<CreationFailure>& info) {
      // Test names come from `what`, so every case needs a distinct name that is a valid
      // identifier.
      return std::string(info.param.what);
    });

TEST_F(Lifecycle, ConnectionFollowsFirstDrawAndTheHostsRequests) {
  void* instance = reinterpret_cast<void*>(Create());
  ASSERT_NE(instance, reinterpret_cast<void*>(kFailureWord));
  // An all-zero frame input, enough for the test plugin's RenderFrame.
  FrameInput frame{0, 0, nullptr, 0};
  auto draw = [&] { return Low(module.Call(FunctionCode::DrawFrame, &frame, instance)); };
  auto call = [&](FunctionCode code) { return Low(module.Call(code, 0, instance)); };
  // The creation's entries are cleared so that the journals below hold only connection traffic.
  knobs().journal.clear();

  // A refused connect request leaves the instance unconnected: the first draw connects.
  knobs().hostConnectResult = kFailure;
  // The refused request logs the first HostConnect. The first draw below logs the second one. The
  // second draw logs none, because the draw marked the instance connected even though HostConnect
  // refused.
  EXPECT_EQ(call(FunctionCode::ConnectInstance), kFailure);
  // A distinctive status of 5 shows that DrawFrame passes on RenderFrame's answer rather than a
  // fixed success.
  knobs().renderResult = 5;
  EXPECT_EQ(draw(), 5u) << "RenderFrame's status is the answer";
  EXPECT_EQ(draw(), 5u);
  EXPECT_EQ(TakeJournal(), (Journal{"HostConnect", "HostConnect", "RenderFrame", "RenderFrame"}))
      << "the draw's connect marks the instance connected whatever HostConnect answers";

  // A refused disconnect keeps it connected; a successful one makes the next draw connect.
  knobs().hostDisconnectResult = kFailure;
  // The refused disconnect still runs HostDisconnect, but the instance stays connected, so the
  // next draw goes straight to RenderFrame.
  EXPECT_EQ(call(FunctionCode::DisconnectInstance), kFailure);
  EXPECT_EQ(draw(), 5u);
  knobs().hostDisconnectResult = kSuccess;
  EXPECT_EQ(call(FunctionCode::DisconnectInstance), kSuccess);
  knobs().hostConnectResult = kSuccess;
  EXPECT_EQ(draw(), 5u);
  EXPECT_EQ(TakeJournal(), (Journal{"HostDisconnect", "RenderFrame", "HostDisconnect",
                                    "HostConnect", "RenderFrame"}));

  // A successful connect request means the draw does not connect again.
  EXPECT_EQ(call(FunctionCode::DisconnectInstance), kSuccess);
  // After an accepted request the draw renders without connecting, which gives one HostConnect in
  // the journal.
  EXPECT_EQ(call(FunctionCode::ConnectInstance), kSuccess);
  EXPECT_EQ(draw(), 5u);
  EXPECT_EQ(TakeJournal(), (Journal{"HostDisconnect", "HostConnect", "RenderFrame"}));

  // A draw whose connect throws fails and leaves the instance unconnected.
  EXPECT_EQ(call(FunctionCode::DisconnectInstance), kSuccess);
  // The throwing HostConnect is still journaled, and the draw answers kFailure without reaching
  // RenderFrame. The next draw therefore connects again before rendering.
  knobs().throwIn = "HostConnect";
  EXPECT_EQ(draw(), kFailure);
  knobs().throwIn.clear();
  EXPECT_EQ(draw(), 5u);
  EXPECT_EQ(TakeJournal(),
            (Journal{"HostDisconnect", "HostConnect", "HostConnect", "RenderFrame"}));
  Destroy(instance);
}

struct Teardown {
  const char* what;
  // `arrange` sets switches that affect only the destroy, because it runs after the instance is
  // connected.
  void (*arrange)(TestPluginKnobs&);
};

void PrintTo(const Teardown& teardown, std::ostream* out) {
  *out << teardown.what;
}

class DestroyConnected : public Lifecycle, public ::testing::WithParamInterface<Teardown> {};

// Whatever HostDisconnect and ShutdownGL answer or throw, destroy runs disconnect, shutdown and
// dtor in that order and answers kSuccess.
TEST_P(DestroyConnected, DisconnectsShutsDownDestroysAndAnswersZero) {
  void* instance = reinterpret_cast<void*>(Create());
  ASSERT_NE(instance, reinterpret_cast<void*>(kFailureWord));
  // Connecting first is what makes destroy have to disconnect.
  ASSERT_EQ(Low(module.Call(FunctionCode::ConnectInstance, 0, instance)), kSuccess);
  knobs().journal.clear();
  GetParam().arrange(knobs());
  EXPECT_EQ(Low(module.Call(FunctionCode::DestroyInstance, 0, instance)), kSuccess);
  EXPECT_EQ(TakeJournal(), (Journal{"HostDisconnect", "ShutdownGL", "dtor"}));
  EXPECT_EQ(knobs().liveInstances, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Lifecycle, DestroyConnected,
    ::testing::Values(
        Teardown{"AllSucceed", [](TestPluginKnobs&) {}},
        Teardown{"BothRefuse",
                 [](TestPluginKnobs& k) {
                   k.hostDisconnectResult = kFailure;
                   k.shutdownGLResult = kFailure;
                 }},
        Teardown{"DisconnectThrows", [](TestPluginKnobs& k) { k.throwIn = "HostDisconnect"; }},
        Teardown{"ShutdownThrows", [](TestPluginKnobs& k) { k.throwIn = "ShutdownGL"; }}),
    [](const ::testing::TestParamInfo<Teardown>& info) { return std::string(info.param.what); });

TEST_F(Lifecycle, TextValuedParametersTravelAsPointers) {
  void* instance = reinterpret_cast<void*>(Create());
  ASSERT_NE(instance, reinterpret_cast<void*>(kFailureWord));
  knobs().journal.clear();

  const char* world = "world";
  // The id is the text parameter, and the value is filled below through its text member.
  ParameterValueInput text{kTestCaption, 0, {}};
  text.value.text = world;
  EXPECT_EQ(Low(module.Call(FunctionCode::WriteParameter, &text, instance)), kSuccess);
  const HostWord caption = module.Call(FunctionCode::ReadParameter, kTestCaption, instance);
  EXPECT_STREQ(TextAt(caption), "world");
  // The instance keeps its own copy, so the answer points to different memory than the input.
  EXPECT_NE(TextAt(caption), world) << "the instance keeps its own copy";
  // The display answer is the very same word as the read answer, not just equal text.
  EXPECT_EQ(module.Call(FunctionCode::QueryParameterDisplay, kTestCaption, instance), caption)
      << "a text parameter is described by its text";

  // A text type whose class keeps the base ReadTextParameter: the failure word, unchanged.
  EXPECT_EQ(module.Call(FunctionCode::ReadParameter, kTestLabel, instance), kFailureWord);
  EXPECT_EQ(module.Call(FunctionCode::QueryParameterDisplay, kTestLabel, instance), kFailureWord);

  // A null text still reaches ApplyText, journaled as "(null)", and the write answers kFailure.
  text.value.text = nullptr;
  EXPECT_EQ(Low(module.Call(FunctionCode::WriteParameter, &text, instance)), kFailure);
  EXPECT_EQ(TakeJournal(), (Journal{"ApplyText 1 world", "ReadText", "ReadText", "ReadText",
                                    "ReadText", "ApplyText 1 (null)"}));

  // Without a prototype the type counts as not text-valued: the float path is taken.
  module.Call(FunctionCode::ReleaseModule);
  knobs().initHookResult = 7;
  ParameterValueInput number{kTestCaption, 0, {}};
  number.value.floatValue = 0.5f;
  // The caption goes down the float path, logged as "ApplyFloat 1 0.5", and the write answers
  // kFailure. Reading the caption then gives 0.
  EXPECT_EQ(Low(module.Call(FunctionCode::WriteParameter, &number, instance)), kFailure);
  EXPECT_EQ(Low(module.Call(FunctionCode::ReadParameter, kTestCaption, instance)), 0u);
  number.id = kTestLevel;
  EXPECT_EQ(Low(module.Call(FunctionCode::WriteParameter, &number, instance)), kSuccess);
  EXPECT_EQ(Low(module.Call(FunctionCode::ReadParameter, kTestLevel, instance)), BitsOf(0.5f));
  EXPECT_EQ(TakeJournal(),
            (Journal{"dtor", "ApplyFloat 1 0.5", "ReadFloat", "ApplyFloat 0 0.5", "ReadFloat"}));
  // Codes that may name an instance still answer from the instance's own registry.
  EXPECT_EQ(Low(module.Call(FunctionCode::QueryElementCount, kTestMode, instance)), 3u);
  EXPECT_EQ(Low(module.Call(FunctionCode::QueryFlagAttribute, kTestMode, instance)), 1u);
  ElementRef element{kTestMode, 2};
  EXPECT_STREQ(TextAt(module.Call(FunctionCode::QueryElementName, &element, instance)), "C");
  EXPECT_EQ(Low(module.Call(FunctionCode::QueryElementValue, &element, instance)), BitsOf(2.0f));
  // With neither an instance nor a prototype there is no registry to answer from, so the result is
  // kFailure.
  EXPECT_EQ(Low(module.Call(FunctionCode::QueryElementCount, kTestMode)), kFailure);
  // The init hook is restored before the instance is destroyed.
  knobs().initHookResult = kSuccess;
  Destroy(instance);
}

// An exception thrown by instance code never leaves plugMain: the code gives its failure
// answer, and the instance stays usable.
struct Throwing {
  // `operation` is the journal name that the test plugin throws in.
  const char* operation;
  FunctionCode code;
  std::uint32_t id;  // the input for id-taking codes
  // This is the answer the code must give when the throw happens.
  HostWord failure;
  // When set, the whole word is compared. Otherwise only the low 32 bits of the answer and of
  // `failure` are compared.
  bool fullWord;
};

void PrintTo(const Throwing& throwing, std::ostream* out) {
  *out << throwing.operation;
}

class ThrowingOperation : public Lifecycle, public ::testing::WithParamInterface<Throwing> {};

TEST_P(ThrowingOperation, GivesTheCodesFailureAnswer) {
  void* instance = reinterpret_cast<void*>(Create());
  ASSERT_NE(instance, reinterpret_cast<void*>(kFailureWord));
  // Text ids get "x" and kTestLevel gets 0.5, so every write has a value of the right kind.
  ParameterValueInput value{GetParam().id, 0, {}};
  value.value.text = "x";
  if (GetParam().id == kTestLevel) value.value.floatValue = 0.5f;
  HostIdentityInput identity{"Host", "1"};
  double time = 1.0;
  ViewportRect viewport{0, 0, 4, 4};
  FrameInput frame{0, 0, nullptr, 0};
  // Codes that take an id receive it directly. Codes that take a pointer get the address of a
  // local here, which outlives the call.
  HostWord input = GetParam().id;
  switch (GetParam().code) {
    case FunctionCode::WriteParameter:
      input = reinterpret_cast<HostWord>(&value);
      break;
    case FunctionCode::SendHostIdentity:
      input = reinterpret_cast<HostWord>(&identity);
      break;
    case FunctionCode::SendHostTime:
      input = reinterpret_cast<HostWord>(&time);
      break;
    case FunctionCode::ResizeInstance:
      input = reinterpret_cast<HostWord>(&viewport);
      break;
    case FunctionCode::DrawFrame:
      input = reinterpret_cast<HostWord>(&frame);
      break;
    default:
      break;
  }
  // throwIn is set only now, so that Create and the input setup above run without throwing.
  knobs().throwIn = GetParam().operation;
  const HostWord answer = module.Call(GetParam().code, input, instance);
  if (GetParam().fullWord) {
    EXPECT_EQ(answer, GetParam().failure);
  } else {
    EXPECT_EQ(Low(answer), Low(GetParam().failure));
  }
  knobs().throwIn.clear();
  // The instance is still usable, and its level still holds the seeded 0.25. A thrown ApplyFloat
  // therefore left the value unchanged.
  EXPECT_EQ(Low(module.Call(FunctionCode::ReadParameter, kTestLevel, instance)), BitsOf(0.25f));
  Destroy(instance);
}

// Display codes must answer the whole kFailureWord, and FetchPluginData must answer a whole-word
// 0. The rest are compared on their low 32 bits only.
INSTANTIATE_TEST_SUITE_P(
    Lifecycle, ThrowingOperation,
    ::testing::Values(
        Throwing{"ApplyFloat", FunctionCode::WriteParameter, kTestLevel, kFailure, false},
        Throwing{"ApplyText", FunctionCode::WriteParameter, kTestCaption, kFailure, false},
        Throwing{"ReadFloat", FunctionCode::ReadParameter, kTestMode, kFailure, false},
        Throwing{"ReadText", FunctionCode::ReadParameter, kTestCaption, kFailure, false},
        Throwing{"ReadFloat", FunctionCode::QueryParameterDisplay, kTestMode, kFailureWord, true},
        Throwing{"ReadText", FunctionCode::QueryParameterDisplay, kTestCaption, kFailureWord, true},
        Throwing{"RenderFrame", FunctionCode::DrawFrame, 0, kFailure, false},
        Throwing{"HostConnect", FunctionCode::ConnectInstance, 0, kFailure, false},
        Throwing{"HostDisconnect", FunctionCode::DisconnectInstance, 0, kFailure, false},
        Throwing{"UpdateHostTime", FunctionCode::SendHostTime, 0, kFailure, false},
        Throwing{"UpdateHostIdentity", FunctionCode::SendHostIdentity, 0, kFailure, false},
        Throwing{"ApplyViewport", FunctionCode::ResizeInstance, 0, kFailure, false},
        Throwing{"QueryInputState", FunctionCode::QueryInputSlot, 0, kFailure, false},
        Throwing{"QueryPluginData", FunctionCode::FetchPluginData, 0, 0, true}),
    [](const ::testing::TestParamInfo<Throwing>& info) {
      // The index is appended because ReadFloat and ReadText each name two cases.
      return std::string(info.param.operation) + "_" + std::to_string(info.index);
    });

TEST_F(Lifecycle, InputSlotsFollowTheMaximumInputCount) {
  void* instance = reinterpret_cast<void*>(Create());
  ASSERT_NE(instance, reinterpret_cast<void*>(kFailureWord));
  // Slots 0 and 1 answer 1 and slots 2 and 3 answer kFailure. With these answers, the maximum
  // input count is 2.
  const std::uint32_t answers[] = {1, 1, kFailure, kFailure};
  for (std::uint32_t slot = 0; slot < 4; ++slot) {
    EXPECT_EQ(Low(module.Call(FunctionCode::QueryInputSlot, slot, instance)), answers[slot])
        << slot;
  }
  Destroy(instance);
}

// What the host sends reaches the instance as sent: tempo and phase, both identity texts (null
// ones as empty texts), the sample rate from the low half of the input word, the host time.
TEST_F(Lifecycle, HostStateArrivesAsSent) {
  void* instance = reinterpret_cast<void*>(Create());
  ASSERT_NE(instance, reinterpret_cast<void*>(kFailureWord));
  // These are the defaults a new instance starts from, before the host sends anything.
  EXPECT_EQ(knobs().tempo, 120.0f);
  EXPECT_EQ(knobs().barPhase, 0.0f);

  TempoInput tempo{128.5f, 0.75f};
  ASSERT_EQ(Low(module.Call(FunctionCode::SendTempo, &tempo, instance)), kSuccess);
  EXPECT_EQ(knobs().tempo, 128.5f);
  EXPECT_EQ(knobs().barPhase, 0.75f);

  HostIdentityInput identity{"Host Name", "2.1.7"};
  ASSERT_EQ(Low(module.Call(FunctionCode::SendHostIdentity, &identity, instance)), kSuccess);
  EXPECT_EQ(knobs().hostName, "Host Name");
  EXPECT_EQ(knobs().hostVersion, "2.1.7");
  HostIdentityInput nameOnly{"Other", nullptr};
  ASSERT_EQ(Low(module.Call(FunctionCode::SendHostIdentity, &nameOnly, instance)), kSuccess);
  EXPECT_EQ(knobs().hostName, "Other");
  // A null version arrives as an empty text, not as a null.
  EXPECT_EQ(knobs().hostVersion, "");

  // The low half, 0xAC44, is 44100. The upper half is non-zero on purpose, to show that it is
  // ignored.
  ASSERT_EQ(Low(module.Call(FunctionCode::SendSampleRate, 0xDEADBEEF0000AC44ull, instance)),
            kSuccess);
  EXPECT_EQ(knobs().sampleRate, 44100u);

  double time = 12.25;
  ASSERT_EQ(Low(module.Call(FunctionCode::SendHostTime, &time, instance)), kSuccess);
  EXPECT_EQ(knobs().hostTime, 12.25);
  // Each send changes only its own part.
  EXPECT_EQ(knobs().tempo, 128.5f);
  EXPECT_EQ(knobs().sampleRate, 44100u);
  Destroy(instance);
}

// --- Display texts, on the effect ---------------------------------------------------------

class DisplayText : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GL_CONTEXT();
    // These tests run against the effect module rather than the test plugin, and they use two
    // instances to show that the buffer is shared.
    ASSERT_TRUE(module.ok()) << module.error();
    first = module.CreateInstance();
    second = module.CreateInstance();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
  }
  void TearDown() override {
    // Only instances that were actually created are destroyed, because SetUp may have stopped
    // early.
    for (void* instance : {first, second}) {
      if (instance) module.Call(FunctionCode::DestroyInstance, 0, instance);
    }
    module.Call(FunctionCode::ReleaseModule);
  }
  // ASSERT inside a void helper returns from the helper only. A failed write is still reported,
  // though, and the test fails.
  void Write(void* instance, std::uint32_t id, float value) {
    ParameterValueInput input{id, 0, {}};
    input.value.floatValue = value;
    ASSERT_EQ(Low(module.Call(FunctionCode::WriteParameter, &input, instance)), kSuccess);
  }
  // The answer points into the shared display buffer and stays valid only until the next
  // description.
  const char* Describe(void* instance, std::uint32_t id) {
    return TextAt(module.Call(FunctionCode::QueryParameterDisplay, id, instance));
  }

  LoadedModule module{VexModulePath()};
  void* first = nullptr;
  void* second = nullptr;
};

// The whole 16-byte buffer: the text, then zero bytes to the end.
std::string Buffer(const char* text) {
  // Exactly 16 bytes are read, including those after the terminator, so leftovers from an earlier,
  // longer text would show.
  return std::string(text, 16);
}
std::string Padded(const std::string& text) {
  // Callers pass at most 15 characters, and the rest of the 16 bytes is filled with zero bytes.
  return text + std::string(16 - text.size(), '\0');
}

TEST_F(DisplayText, FloatValuesAreFormattedIntoOneTerminatedBuffer) {
  const struct {
    float value;
    const char* text;  // at most 15 characters: the buffer always ends with a zero byte
  } cases[] = {
      {std::numeric_limits<float>::max(), "340282346638528"},  // cut to 15 characters
      {123456789.0f, "123456792.00000"},                       // the float nearest to it, cut
      {0.3f, "0.300000"},  // the bytes after a shorter text are zero again
      {-10000000.0f, "-10000000.00000"},
      {12345678.0f, "12345678.000000"},  // 15 characters fit whole
      {-0.5f, "-0.500000"},
      {1.0f, "1.000000"},
      {0.0f, "0.000000"},
      {5.0f, "5.000000"},
  };
  // The first answer's address is recorded, and every later description must return that same
  // address.
  const char* buffer = nullptr;
  for (const auto& entry : cases) {
    Write(first, 0, entry.value);
    const char* text = Describe(first, 0);
    ASSERT_NE(text, nullptr);
    if (!buffer) buffer = text;
    EXPECT_EQ(text, buffer) << "one buffer for every description";
    // Case order matters: 0.3 follows longer texts, so its padded check shows that the leftover
    // bytes were zeroed.
    EXPECT_EQ(Buffer(text), Padded(entry.text)) << entry.text;
  }
}

TEST_F(DisplayText, BufferIsSharedByAllInstancesAndKindsOfFloat) {
  Write(first, 0, 0.3f);
  const char* firstText = Describe(first, 0);
  ASSERT_NE(firstText, nullptr);
  EXPECT_EQ(Buffer(firstText), Padded("0.300000"));

  Write(second, 4, 0.75f);
  const char* secondText = Describe(second, 4);
  // Describing the second instance returns the same address as the first, so its text replaces the
  // first answer's.
  EXPECT_EQ(secondText, firstText);
  EXPECT_EQ(Buffer(firstText), Padded("0.750000")) << "the first answer's text is overwritten";

  Write(second, 1, 2.0f);  // an option parameter shows its number
  EXPECT_STREQ(Describe(second, 1), "2.000000");
  // Id 3 has never been written on the first instance, so its seeded 0 is described.
  EXPECT_STREQ(Describe(first, 3), "0.000000");  // a boolean likewise
  EXPECT_STREQ(Describe(first, 0), "0.300000") << "each instance describes its own value";

  // An unknown id answers null and leaves the buffer alone.
  EXPECT_EQ(module.Call(FunctionCode::QueryParameterDisplay, 8, first), HostWord{0});
  EXPECT_EQ(module.Call(FunctionCode::QueryParameterDisplay, 0xFFFFFFFF, second), HostWord{0});
  EXPECT_EQ(Buffer(firstText), Padded("0.300000"));
}

}  // namespace
