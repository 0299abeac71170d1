// plugMain as a host drives it: the answer and the failure answer of every function code, which
// failures are null, the low-half 0xFFFFFFFF or the full word 0x00000000FFFFFFFF, when the
// prototype is made, and the record-copying codes. The effect module answers the catalogue
// questions; the test plugin module makes refusals and pending events reachable.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

#include "tests/testplugin/TestPluginHost.h"

using namespace testsupport;

namespace {

// One expected answer. `fullWord` compares all 64 bits (pointer answers and the word
// 0x00000000FFFFFFFF); otherwise only the low half carries the answer.
struct Answer {
  // Label streamed with a failed expectation, so the failing entry can be found in a long list.
  const char* what;
  FunctionCode code;
  // Either a plain number, such as an id or a count, or a record's address made by WordOf; the
  // record must outlive the call.
  HostWord input;
  // Null for codes that take no instance, and for cases that test a missing one.
  void* instance;
  // For pointer answers this is kNull or an address; for status answers it is compared only in the
  // low half unless fullWord is set.
  HostWord expected;
  bool fullWord;
};

// Makes every call in list order on the one module, so each call sees whatever state the earlier
// calls left behind. The factory count checked after a call to this therefore covers all of its
// entries. When fullWord is false, the upper halves of both words are dropped before comparing. An
// answer of kFailure in the low half therefore passes whatever the module leaves above it.
void ExpectAnswers(const LoadedModule& module, const std::vector<Answer>& answers) {
  for (const Answer& answer : answers) {
    const HostWord got = module.Call(answer.code, answer.input, answer.instance);
    if (answer.fullWord) {
      EXPECT_EQ(got, answer.expected) << answer.what;
    } else {
      EXPECT_EQ(LoadedModule::Low(got), LoadedModule::Low(answer.expected)) << answer.what;
    }
  }
}

// Carries a record's address as the input word; the pointed-to record stays owned by the caller
// and must live through the call.
HostWord WordOf(const void* record) {
  return reinterpret_cast<HostWord>(record);
}

// Zero word used both as a null record input and as the null pointer answer of the text and name
// codes.
constexpr HostWord kNull = 0;

// Each unlisted code is called twice, once with junk as both record and instance and once with
// only the code given. Any answer other than kFailure in the low half, any byte written into junk,
// or any factory or init hook call fails the test.
TEST(Dispatch, UnlistedCodesFailWithoutTouchingAnything) {
  TestPluginModule module;
  ASSERT_TRUE(module.ready()) << module.error();
  // Stands in for both the input record and the instance: any read of it as an instance or
  // any write into it would show.
  alignas(16) unsigned char junk[64];
  // The fixed 0xAB fill lets the loop at the end spot a write at any byte offset.
  std::memset(junk, 0xAB, sizeof junk);
  // Codes the dispatcher does not list, including the top of the 32-bit range. Codes 24 through 30
  // are added as a run below.
  std::vector<std::uint32_t> codes = {1, 3, 11, 12, 14, 52, 53, 1000, 0x7FFFFFFF, 0xFFFFFFFF};
  for (std::uint32_t code = 24; code <= 30; ++code) codes.push_back(code);
  for (std::uint32_t code : codes) {
    // Only the low half is checked, because an unlisted code's failure answer is the low-half
    // 0xFFFFFFFF.
    EXPECT_EQ(LoadedModule::Low(module.CallRaw(code, WordOf(junk), junk)), kFailure) << code;
    EXPECT_EQ(LoadedModule::Low(module.CallRaw(code)), kFailure) << code;
  }
  // ASSERT stops at the first changed byte rather than reporting all 64 of them.
  for (unsigned char byte : junk) ASSERT_EQ(byte, 0xAB);
  // Zero factory and init hook calls show that no unlisted code went looking for the prototype.
  EXPECT_EQ(module.knobs().factoryCalls, 0);
  EXPECT_EQ(module.knobs().initHookCalls, 0);
}

// Traces the prototype's life: identity queries and a refused creation leave it unmade. The first
// catalogue query makes it, and release destroys it. The next query makes a second one.
TEST(Dispatch, PrototypeIsMadeOnDemandAndRemadeAfterRelease) {
  TestPluginModule module;
  ASSERT_TRUE(module.ready()) << module.error();
  TestPluginKnobs& knobs = module.knobs();

  // Both identity answers are pointers, so the full word is compared against null.
  EXPECT_NE(module.Call(FunctionCode::QueryInfo), kNull);
  EXPECT_NE(module.Call(FunctionCode::QueryExtendedInfo), kNull);
  // A null viewport record is refused with the full-word failure before any prototype is looked
  // for.
  EXPECT_EQ(module.Call(FunctionCode::CreateInstance, kNull), kFailureWord);
  EXPECT_EQ(knobs.factoryCalls, 0) << "identity queries and a refused creation make no prototype";
  // Release with no prototype still succeeds and runs the deinit hook, which is counted below.
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::ReleaseModule)), kSuccess);
  EXPECT_EQ(knobs.deinitHookCalls, 1);

  // The first catalogue query builds the prototype: one factory call and one init hook call. The
  // test plugin then reports 4 parameters.
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::QueryParameterCount)), 4u);
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::QueryParameterType, kTestLevel)),
            ParamTypeUnitFloat);
  EXPECT_EQ(knobs.factoryCalls, 1);
  EXPECT_EQ(knobs.initHookCalls, 1);
  // InitModule with a prototype already present runs the hook again, taking the count from 1 to 2,
  // but leaves the factory count at 1.
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::InitModule)), kSuccess);
  EXPECT_EQ(knobs.initHookCalls, 2) << "InitModule runs the hook every time";
  EXPECT_EQ(knobs.factoryCalls, 1) << "but makes no second prototype";

  // Release destroys the prototype. The live count falls to 0, the deinit count reaches 2, and the
  // journal ends with the destructor.
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::ReleaseModule)), kSuccess);
  EXPECT_EQ(knobs.liveInstances, 0);
  EXPECT_EQ(knobs.deinitHookCalls, 2);
  EXPECT_EQ(knobs.journal.back(), "dtor");
  // A second release in a row, with nothing left to destroy, still answers kSuccess.
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::ReleaseModule)), kSuccess);

  // A query after release makes a new prototype, giving factory count 2 and one live object, the
  // prototype itself.
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::QueryParameterCount)), 4u);
  EXPECT_EQ(knobs.factoryCalls, 2);
  EXPECT_EQ(knobs.liveInstances, 1);
  // Releases so the test plugin ends with no live prototype; the answer is not checked here.
  module.Call(FunctionCode::ReleaseModule);
}

// The effect reports 8 parameters both before and after a release, since the query after release
// makes a new prototype. Two releases in a row and a later InitModule all succeed.
TEST(Dispatch, EffectCountsEightParametersBeforeAndAfterRelease) {
  LoadedModule module(VexModulePath());
  ASSERT_TRUE(module.ok()) << module.error();
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::QueryParameterCount)), 8u);
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::ReleaseModule)), kSuccess);
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::ReleaseModule)), kSuccess);
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::QueryParameterCount)), 8u);
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::InitModule)), kSuccess);
  module.Call(FunctionCode::ReleaseModule);
}

// Every way the prototype can be missing, and the failure answer each code then gives.
struct Refusal {
  const char* what;
  // Runs on the knobs before the first call, so the first code in the list already meets the
  // refusal.
  void (*arrange)(TestPluginKnobs&);
  // The refusing hook's own 7 is passed back by InitModule. The other refusals make InitModule
  // answer kFailure.
  std::uint32_t initModuleAnswer;
  // Zero when the init hook refuses or throws, because the factory is never reached. One when the
  // factory or the constructor fails, because each attempt calls the factory once.
  int factoryCallsPerAttempt;
};

// gtest uses this overload to print a parameter by its label instead of dumping its bytes.
void PrintTo(const Refusal& refusal, std::ostream* out) {
  *out << refusal.what;
}

class RefusedPrototype : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedPrototype, CodesNeedingItGiveTheirFailureAnswer) {
  TestPluginModule module;
  ASSERT_TRUE(module.ready()) << module.error();
  // Must run before any call, since the first call is the first attempt to make the prototype.
  GetParam().arrange(module.knobs());

  // Every record below is valid, so the missing prototype is the only reason a code can fail. The
  // range record is prefilled with -5.0f.
  ElementRef element{kTestMode, 0};
  RangeQuery range{kTestLevel, -5.0f, -5.0f};
  // Zeroed, so the check after the calls can tell whether FetchSharedText copied anything.
  char buffer[8] = {};
  TextFetchRequest fetch{kTestCaption, 0, buffer, sizeof buffer};
  ViewportRect viewport{0, 0, 16, 16};
  // Nineteen entries. Pointer answers (names, list items, plugin data) must be null across the
  // full word, and CreateInstance must give the full-word failure. QueryValueListCount answers 0
  // rather than kFailure.
  ExpectAnswers(
      module,
      {
          {"InitModule", FunctionCode::InitModule, 0, nullptr, GetParam().initModuleAnswer, false},
          {"QueryParameterCount", FunctionCode::QueryParameterCount, 0, nullptr, kFailure, false},
          {"QueryParameterName", FunctionCode::QueryParameterName, 0, nullptr, kNull, true},
          {"QueryParameterDefault", FunctionCode::QueryParameterDefault, 0, nullptr, kFailure,
           false},
          {"QueryParameterType", FunctionCode::QueryParameterType, 0, nullptr, kFailure, false},
          {"QueryCapability", FunctionCode::QueryCapability, 5, nullptr, kFailure, false},
          {"QueryElementCount", FunctionCode::QueryElementCount, 2, nullptr, kFailure, false},
          {"QueryIntAttribute", FunctionCode::QueryIntAttribute, 0, nullptr, kFailure, false},
          {"FetchPluginData", FunctionCode::FetchPluginData, 0, nullptr, kNull, true},
          {"QueryElementName", FunctionCode::QueryElementName, WordOf(&element), nullptr, kNull,
           true},
          {"QueryElementValue", FunctionCode::QueryElementValue, WordOf(&element), nullptr,
           kFailure, false},
          {"QueryParameterRange", FunctionCode::QueryParameterRange, WordOf(&range), nullptr,
           kFailure, false},
          {"QueryTextListCount", FunctionCode::QueryTextListCount, 0, nullptr, kFailure, false},
          {"QueryTextListItem", FunctionCode::QueryTextListItem, WordOf(&element), nullptr, kNull,
           true},
          {"QueryFlagAttribute", FunctionCode::QueryFlagAttribute, 0, nullptr, kFailure, false},
          {"QueryValueListCount", FunctionCode::QueryValueListCount, 0, nullptr, 0, false},
          {"QueryValueListItem", FunctionCode::QueryValueListItem, WordOf(&element), nullptr,
           kFailure, false},
          {"FetchSharedText", FunctionCode::FetchSharedText, WordOf(&fetch), nullptr, kFailure,
           false},
          {"CreateInstance", FunctionCode::CreateInstance, WordOf(&viewport), nullptr, kFailureWord,
           true},
      });
  // A refused FetchSharedText leaves the buffer as it was.
  EXPECT_EQ(buffer[0], '\0') << "nothing copied";
  // Every code above looked for the prototype again.
  EXPECT_EQ(module.knobs().factoryCalls, 19 * GetParam().factoryCallsPerAttempt);
  // A constructor that throws or a factory that leaves null leaves no live object behind.
  EXPECT_EQ(module.knobs().liveInstances, 0);
}

// The name generator turns each label into the test name, so labels must keep to letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Dispatch, RefusedPrototype,
    ::testing::Values(
        Refusal{"InitHookRefuses", [](TestPluginKnobs& k) { k.initHookResult = 7; }, 7, 0},
        Refusal{"InitHookThrows", [](TestPluginKnobs& k) { k.throwIn = "InitHook"; }, kFailure, 0},
        Refusal{
            "FactoryAnswersFailure",
            [](TestPluginKnobs& k) { k.factoryMode = TestPluginKnobs::FactoryMode::AnswerFailure; },
            kFailure, 1},
        Refusal{"FactoryLeavesNull",
                [](TestPluginKnobs& k) {
                  // The factory reports success but hands back no object, which still counts as a
                  // missing prototype.
                  k.factoryMode = TestPluginKnobs::FactoryMode::AnswerSuccessWithNull;
                },
                kFailure, 1},
        Refusal{"ConstructorThrows", [](TestPluginKnobs& k) { k.throwIn = "ctor"; }, kFailure, 1}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.what); });

// A null record with a live instance (and for the codes that need none, without one): each
// code's failure answer. Run on the test plugin and on the effect.
std::vector<Answer> NullRecordAnswers(void* instance) {
  // Codes that take an instance get the live one, so the null record is the only fault. The other
  // codes get no instance. Both the test plugin and the effect must give these same answers.
  return {
      {"WriteParameter null", FunctionCode::WriteParameter, kNull, instance, kFailure, false},
      {"DrawFrame null", FunctionCode::DrawFrame, kNull, instance, kFailure, false},
      {"SendHostTime null", FunctionCode::SendHostTime, kNull, instance, kFailure, false},
      {"ResizeInstance null", FunctionCode::ResizeInstance, kNull, instance, kFailure, false},
      {"QueryElementName null", FunctionCode::QueryElementName, kNull, instance, kNull, true},
      {"QueryElementValue null", FunctionCode::QueryElementValue, kNull, instance, kFailure, false},
      {"WriteElementValue null", FunctionCode::WriteElementValue, kNull, instance, kFailure, false},
      {"SendTempo null", FunctionCode::SendTempo, kNull, instance, kFailure, false},
      {"SendHostIdentity null", FunctionCode::SendHostIdentity, kNull, instance, kFailure, false},
      {"QueryParameterRange null", FunctionCode::QueryParameterRange, kNull, nullptr, kFailure,
       false},
      {"QueryImage null", FunctionCode::QueryImage, kNull, nullptr, kFailure, false},
      {"QueryTextListItem null", FunctionCode::QueryTextListItem, kNull, nullptr, kNull, true},
      {"FetchPendingEvents null", FunctionCode::FetchPendingEvents, kNull, instance, kFailure,
       false},
      {"QueryValueListItem null", FunctionCode::QueryValueListItem, kNull, nullptr, kFailure,
       false},
      {"FetchSharedText null", FunctionCode::FetchSharedText, kNull, nullptr, kFailure, false},
      {"FetchInstanceText null", FunctionCode::FetchInstanceText, kNull, instance, kFailure, false},
      {"CreateInstance null", FunctionCode::CreateInstance, kNull, nullptr, kFailureWord, true},
  };
}

// First checks codes given a null instance where they require one, then null records with a live
// instance. No plugin method may run and no object may be made or destroyed.
TEST(Dispatch, RequiredInstanceOrRecordMissingFailsAndCallsNothing) {
  ASSERT_GL_CONTEXT();
  TestPluginModule module;
  ASSERT_TRUE(module.ready()) << module.error();
  // The live instance is needed only for the second list; the first list passes null in its place.
  void* instance = module.CreateInstance();
  ASSERT_NE(instance, nullptr);
  TestPluginKnobs& knobs = module.knobs();
  // Cleared after creation, so any plugin method reached by the calls below shows in the journal.
  knobs.journal.clear();

  // Valid records for every code in the first list, so only the null instance can make those calls
  // fail.
  ParameterValueInput value{kTestLevel, 0, {}};
  value.value.floatValue = 0.5f;
  ElementValueInput elementValue{kTestMode, 0, 4.0f};
  TempoInput tempo{90.0f, 0.5f};
  HostIdentityInput identity{"Host", "1.0"};
  double time = 1.0;
  ViewportRect viewport{0, 0, 8, 8};
  const TextureInfo* textures[] = {nullptr};
  FrameInput frame{1, 0, textures, 0};
  // A count-only events record: capacity 4 and no item array.
  PendingEventQuery events{4, 0, nullptr};
  char buffer[8] = {};
  TextFetchRequest fetch{kTestCaption, 0, buffer, sizeof buffer};

  // QueryParameterDisplay is the one code here whose failure is the full word 0x00000000FFFFFFFF;
  // the rest fail in the low half.
  ExpectAnswers(
      module,
      {
          // A required instance that is null.
          {"QueryParameterDisplay", FunctionCode::QueryParameterDisplay, kTestLevel, nullptr,
           kFailureWord, true},
          {"WriteParameter", FunctionCode::WriteParameter, WordOf(&value), nullptr, kFailure,
           false},
          {"ReadParameter", FunctionCode::ReadParameter, kTestLevel, nullptr, kFailure, false},
          {"QueryInputSlot", FunctionCode::QueryInputSlot, 0, nullptr, kFailure, false},
          {"DrawFrame", FunctionCode::DrawFrame, WordOf(&frame), nullptr, kFailure, false},
          {"DestroyInstance", FunctionCode::DestroyInstance, 0, nullptr, kFailure, false},
          {"SendHostTime", FunctionCode::SendHostTime, WordOf(&time), nullptr, kFailure, false},
          {"ConnectInstance", FunctionCode::ConnectInstance, 0, nullptr, kFailure, false},
          {"DisconnectInstance", FunctionCode::DisconnectInstance, 0, nullptr, kFailure, false},
          {"ResizeInstance", FunctionCode::ResizeInstance, WordOf(&viewport), nullptr, kFailure,
           false},
          {"WriteElementValue", FunctionCode::WriteElementValue, WordOf(&elementValue), nullptr,
           kFailure, false},
          {"SendTempo", FunctionCode::SendTempo, WordOf(&tempo), nullptr, kFailure, false},
          {"SendHostIdentity", FunctionCode::SendHostIdentity, WordOf(&identity), nullptr, kFailure,
           false},
          {"SendSampleRate", FunctionCode::SendSampleRate, 48000, nullptr, kFailure, false},
          {"FetchPendingEvents", FunctionCode::FetchPendingEvents, WordOf(&events), nullptr,
           kFailure, false},
          {"EnableCapability", FunctionCode::EnableCapability, 16, nullptr, kFailure, false},
          {"FetchInstanceText", FunctionCode::FetchInstanceText, WordOf(&fetch), nullptr, kFailure,
           false},
      });
  // Same instance as before, so a code that destroyed or changed it would show in the journal or
  // the live count.
  ExpectAnswers(module, NullRecordAnswers(instance));
  // The message is streamed only when the expectation fails, so front() is reached only on a
  // non-empty journal.
  EXPECT_TRUE(knobs.journal.empty()) << knobs.journal.front();
  // Two live objects, the prototype and the instance, show that no failed call made or destroyed
  // either one.
  EXPECT_EQ(knobs.liveInstances, 2) << "the prototype and the instance";
  EXPECT_EQ(buffer[0], '\0');
  // The instance is still valid after all those failed calls, so destroying it succeeds.
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::DestroyInstance, 0, instance)), kSuccess);
  module.Call(FunctionCode::ReleaseModule);
}

// The effect must give the same failure answers as the test plugin for null records.
TEST(Dispatch, NullRecordsFailOnTheEffectToo) {
  ASSERT_GL_CONTEXT();
  LoadedModule module(VexModulePath());
  ASSERT_TRUE(module.ok()) << module.error();
  void* instance = module.CreateInstance();
  ASSERT_NE(instance, nullptr);
  ExpectAnswers(module, NullRecordAnswers(instance));
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::DestroyInstance, 0, instance)), kSuccess);
  module.Call(FunctionCode::ReleaseModule);
}

// The effect answers 1 for capabilities 5, 10 and 11 and 0 for the rest, including 0 and the top
// of the range. It refuses every enable attempt, and a refused enable of 16 does not change its
// query answer.
TEST(Dispatch, CapabilitiesImageAndPluginData) {
  ASSERT_GL_CONTEXT();
  LoadedModule module(VexModulePath());
  ASSERT_TRUE(module.ok()) << module.error();
  const struct {
    std::uint32_t capability;
    std::uint32_t answer;
  } capabilities[] = {{5, 1}, {10, 1}, {11, 1}, {16, 0}, {12, 0}, {0, 0}, {0xFFFFFFFF, 0}};
  for (const auto& entry : capabilities) {
    EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::QueryCapability, entry.capability)),
              entry.answer)
        << entry.capability;
  }
  void* instance = module.CreateInstance();
  ASSERT_NE(instance, nullptr);
  for (std::uint32_t capability : {16u, 5u, 0u, 0xFFFFFFFFu}) {
    EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::EnableCapability, capability, instance)),
              kFailure)
        << capability;
  }
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::QueryCapability, 16)), 0u);

  // The image record is filled with nonzero sizes and a pointer to a known value, so any change
  // made by the refused call shows.
  int pixels = 0x5A5A;
  ImageQuery image{640, 480, &pixels};
  // The call fails and sets both sizes to 0. It leaves the pixel pointer and the int it points to
  // unchanged.
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::QueryImage, &image)), kFailure);
  EXPECT_EQ(image.width, 0u);
  EXPECT_EQ(image.height, 0u);
  EXPECT_EQ(image.pixels, &pixels);
  EXPECT_EQ(pixels, 0x5A5A);
  // The effect has no plugin data, so the full word is null.
  EXPECT_EQ(module.Call(FunctionCode::FetchPluginData), kNull);
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::DestroyInstance, 0, instance)), kSuccess);
  module.Call(FunctionCode::ReleaseModule);
}

// With the optional capability on, code 16 is reported as 1, yet enabling it still fails. The
// plugin data pointer comes back as its full address.
TEST(Dispatch, OptionalCapabilityIsReportedButNeverEnabled) {
  ASSERT_GL_CONTEXT();
  TestPluginModule module;
  ASSERT_TRUE(module.ready()) << module.error();
  module.knobs().optionalCapability = true;
  int data = 0;
  module.knobs().pluginData = &data;
  void* instance = module.CreateInstance();
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::QueryCapability, 16)), 1u);
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::QueryCapability, 10)), 1u);
  // With the default knobs, code 10 answers 1 and code 11 answers 2.
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::QueryCapability, 11)), 2u);
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::EnableCapability, 16, instance)), kFailure);
  EXPECT_EQ(module.Call(FunctionCode::FetchPluginData), WordOf(&data));
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::DestroyInstance, 0, instance)), kSuccess);

  // Negative input counts are answered as 0.
  module.Call(FunctionCode::ReleaseModule);
  // The release above drops the prototype, so the next query goes through a new prototype made
  // under these negative counts.
  module.knobs().minimumInputs = -3;
  module.knobs().maximumInputs = -1;
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::QueryCapability, 10)), 0u);
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::QueryCapability, 11)), 0u);
  module.Call(FunctionCode::ReleaseModule);
}

// Values go both ways as the bit pattern of a float in the low half. Writes are stored exactly as
// given, neither clamped nor quantised. An id outside 0 to 7 is refused on write and reads back 0.
TEST(Dispatch, ParameterValuesTravelAsFloatBitsInTheLowHalf) {
  ASSERT_GL_CONTEXT();
  LoadedModule module(VexModulePath());
  ASSERT_TRUE(module.ok()) << module.error();
  void* instance = module.CreateInstance();
  ASSERT_NE(instance, nullptr);

  // The defaults of a new effect instance, indexed by parameter id 0 to 7.
  const float defaults[] = {0.3f, 0.0f, 0.3f, 0.0f, 1.0f, 0.3f, 0.0f, 0.5f};
  for (std::uint32_t id = 0; id < 8; ++id) {
    EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::ReadParameter, id, instance)),
              BitsOf(defaults[id]))
        << id;
  }
  // The same answer as the loop's first check, written as a literal word so that a change in
  // BitsOf itself would show.
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::ReadParameter, 0, instance)), 0x3E99999Au);

  const struct {
    std::uint32_t id;
    float value;
    std::uint32_t status;
    std::uint32_t readBack;
  } writes[] = {
      {4, 0.25f, kSuccess, BitsOf(0.25f)},
      {0, 5.0f, kSuccess, BitsOf(5.0f)},  // neither clamped nor quantised
      {1, -1.6f, kSuccess, BitsOf(-1.6f)},
      {7, 0.9f, kSuccess, BitsOf(0.9f)},
      {8, 1.0f, kFailure, 0u},  // no such parameter: refused, reads 0.0
      {0xFFFFFFFF, 1.0f, kFailure, 0u},
  };
  for (const auto& write : writes) {
    // The second field is filled with 0xCC bytes, and writes still succeed, so its content plays
    // no part in the answer.
    ParameterValueInput input{write.id, 0xCCCCCCCC, {}};
    std::memset(&input.value, 0xEE, sizeof input.value);  // bytes 12 to 15 are not read
    input.value.floatValue = write.value;
    EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::WriteParameter, &input, instance)),
              write.status)
        << write.id;
    // Read back right after each write. The refused ids read 0, which is the bit pattern of 0.0f.
    EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::ReadParameter, write.id, instance)),
              write.readBack)
        << write.id;
  }
  // The id is the low half of the input word; the upper half is not part of it.
  EXPECT_EQ(
      LoadedModule::Low(module.Call(FunctionCode::ReadParameter, 0xDEADBEEF00000004ull, instance)),
      BitsOf(0.25f));
  // The upper half 0xDEADBEEF is dropped, so this asks for parameter 3, whose type is boolean. The
  // ReadParameter above it returns parameter 4's earlier 0.25f write in the same way.
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::QueryParameterType, 0xDEADBEEF00000003ull)),
            ParamTypeBoolean);

  // The prototype's defaults are not the instance's values.
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::QueryParameterDefault, 0)), 0x3E99999Au);
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::DestroyInstance, 0, instance)), kSuccess);
  module.Call(FunctionCode::ReleaseModule);
}

// The effect accepts tempo, identity (even with null strings), sample rate, time, resize, connect
// and disconnect on a live instance. It has one input slot: slot 0 answers 1, and any other slot
// fails.
TEST(Dispatch, InstanceCodesAnswerSuccessAndInputSlots) {
  ASSERT_GL_CONTEXT();
  LoadedModule module(VexModulePath());
  ASSERT_TRUE(module.ok()) << module.error();
  void* instance = module.CreateInstance();
  ASSERT_NE(instance, nullptr);
  TempoInput tempo{128.0f, 0.25f};
  HostIdentityInput identity{"Host", "2.1"};
  HostIdentityInput nullIdentity{nullptr, nullptr};
  double time = 12.5;
  // A non-empty viewport, so ResizeInstance has a real size to apply.
  ViewportRect viewport{0, 0, 320, 200};
  ExpectAnswers(
      module,
      {
          {"SendTempo", FunctionCode::SendTempo, WordOf(&tempo), instance, kSuccess, false},
          {"SendHostIdentity", FunctionCode::SendHostIdentity, WordOf(&identity), instance,
           kSuccess, false},
          {"SendHostIdentity nulls", FunctionCode::SendHostIdentity, WordOf(&nullIdentity),
           instance, kSuccess, false},
          {"SendSampleRate", FunctionCode::SendSampleRate, 44100, instance, kSuccess, false},
          {"SendHostTime", FunctionCode::SendHostTime, WordOf(&time), instance, kSuccess, false},
          {"ResizeInstance", FunctionCode::ResizeInstance, WordOf(&viewport), instance, kSuccess,
           false},
          {"ConnectInstance", FunctionCode::ConnectInstance, 0, instance, kSuccess, false},
          {"DisconnectInstance", FunctionCode::DisconnectInstance, 0, instance, kSuccess, false},
          {"QueryInputSlot 0", FunctionCode::QueryInputSlot, 0, instance, 1, false},
          {"QueryInputSlot 1", FunctionCode::QueryInputSlot, 1, instance, kFailure, false},
          {"QueryInputSlot max", FunctionCode::QueryInputSlot, 0xFFFFFFFF, instance, kFailure,
           false},
          {"QueryInputSlot upper half", FunctionCode::QueryInputSlot, 0x0000000100000000ull,
           instance, 1, false},
      });
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::DestroyInstance, 0, instance)), kSuccess);
  module.Call(FunctionCode::ReleaseModule);
}

// An element written on one instance stays on that instance. Both the prototype and a second
// instance keep the default 3.0f at element 1/3.
TEST(Dispatch, ElementValueWrittenOnAnInstanceStaysThere) {
  ASSERT_GL_CONTEXT();
  LoadedModule module(VexModulePath());
  ASSERT_TRUE(module.ok()) << module.error();
  void* instance = module.CreateInstance();
  ASSERT_NE(instance, nullptr);
  ElementValueInput write{1, 3, 9.5f};
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::WriteElementValue, &write, instance)),
            kSuccess);
  ElementRef ref{1, 3};
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::QueryElementValue, &ref, instance)),
            BitsOf(9.5f));
  // No instance is given, so the prototype answers, and its value is untouched by the write.
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::QueryElementValue, &ref)), BitsOf(3.0f))
      << "the prototype keeps its value";
  void* other = module.CreateInstance();
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::QueryElementValue, &ref, other)),
            BitsOf(3.0f))
      << "other instances keep theirs";

  // Parameter 1 accepts index 3 but refuses 4. Id 8 is past the effect's eight parameters, and
  // parameter 0 has only index 0.
  const ElementValueInput refused[] = {{1, 4, 1.0f}, {8, 0, 1.0f}, {0, 1, 1.0f}};
  for (const ElementValueInput& bad : refused) {
    ElementValueInput input = bad;
    EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::WriteElementValue, &input, instance)),
              kFailure)
        << bad.id << "/" << bad.index;
  }
  ElementValueInput plain{0, 0, 0.75f};  // a float parameter's single element
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::WriteElementValue, &plain, instance)),
            kSuccess);
  // Both instances are destroyed before release; each destroy must succeed on its own.
  for (void* each : {instance, other}) {
    EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::DestroyInstance, 0, each)), kSuccess);
  }
  module.Call(FunctionCode::ReleaseModule);
}

// Texts are copied as at most bufferSize bytes with no terminator. The 6-byte "shared" fills 4 of
// 4 bytes, and with size 10 it fills 6 and leaves byte 6 as '#'. Size 0 or a null buffer fails,
// while an empty or unknown text succeeds and writes nothing.
TEST(Dispatch, TextFetchCopiesWithoutTerminator) {
  ASSERT_GL_CONTEXT();
  TestPluginModule module;
  ASSERT_TRUE(module.ready()) << module.error();
  void* instance = module.CreateInstance();
  ASSERT_NE(instance, nullptr);

  const struct {
    const char* what;
    FunctionCode code;
    std::uint32_t id;
    std::uint32_t bufferSize;  // of the 12-byte buffer, prefilled with '#'
    bool nullBuffer;
    std::uint32_t answer;
    const char* buffer;
  } cases[] = {
      {"shared, 4 bytes", FunctionCode::FetchSharedText, kTestCaption, 4, false, kSuccess,
       "shar########"},
      {"shared, 6 bytes", FunctionCode::FetchSharedText, kTestCaption, 6, false, kSuccess,
       "shared######"},
      {"shared, 10 bytes", FunctionCode::FetchSharedText, kTestCaption, 10, false, kSuccess,
       "shared######"},
      {"shared, size 0", FunctionCode::FetchSharedText, kTestCaption, 0, false, kFailure,
       "############"},
      {"shared, null buffer", FunctionCode::FetchSharedText, kTestCaption, 4, true, kFailure,
       "############"},
      {"shared, empty text", FunctionCode::FetchSharedText, kTestLevel, 4, false, kSuccess,
       "############"},
      {"shared, unknown id", FunctionCode::FetchSharedText, 99, 4, false, kSuccess, "############"},
      {"instance, 4 bytes", FunctionCode::FetchInstanceText, kTestCaption, 4, false, kSuccess,
       "inst########"},
      {"instance, 12 bytes", FunctionCode::FetchInstanceText, kTestCaption, 12, false, kSuccess,
       "instance####"},
      {"instance, size 0", FunctionCode::FetchInstanceText, kTestCaption, 0, false, kFailure,
       "############"},
      {"instance, unknown id", FunctionCode::FetchInstanceText, 99, 12, false, kSuccess,
       "############"},
  };
  // A fresh 12-byte buffer filled with '#' for each case, so bytes left unwritten can be told from
  // copied ones.
  for (const auto& entry : cases) {
    char buffer[12];
    std::memset(buffer, '#', sizeof buffer);
    // With nullBuffer set, the size is still the case's 4, so the null pointer alone causes the
    // failure.
    TextFetchRequest request{entry.id, 0, entry.nullBuffer ? nullptr : buffer, entry.bufferSize};
    EXPECT_EQ(LoadedModule::Low(module.Call(entry.code, &request, instance)), entry.answer)
        << entry.what;
    // All 12 bytes are compared through an explicit length, since the copied text has no
    // terminator.
    EXPECT_EQ(std::string(buffer, sizeof buffer), entry.buffer) << entry.what;
  }
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::DestroyInstance, 0, instance)), kSuccess);
  module.Call(FunctionCode::ReleaseModule);
}

// For every effect parameter id, both text codes succeed but copy nothing. Event fetches report 0
// without touching the item array.
TEST(Dispatch, EffectHasNoTextsListsOrPendingEvents) {
  ASSERT_GL_CONTEXT();
  LoadedModule module(VexModulePath());
  ASSERT_TRUE(module.ok()) << module.error();
  void* instance = module.CreateInstance();
  ASSERT_NE(instance, nullptr);
  for (std::uint32_t id = 0; id < 8; ++id) {
    char buffer[4] = {'#', '#', '#', '#'};
    // The one request, with its buffer, is reused for the shared and the instance fetch of each
    // id.
    TextFetchRequest request{id, 0, buffer, sizeof buffer};
    EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::FetchSharedText, &request)), kSuccess);
    EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::FetchInstanceText, &request, instance)),
              kSuccess);
    EXPECT_EQ(std::string(buffer, 4), "####") << id;
  }
  ParameterEvent items[2];
  // A 0x77 fill in the items shows that a zero-count fetch wrote no item.
  std::memset(items, 0x77, sizeof items);
  PendingEventQuery withItems{2, 0, items};
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::FetchPendingEvents, &withItems, instance)),
            kSuccess);
  EXPECT_EQ(withItems.count, 0u);
  EXPECT_EQ(items[0].id, 0x77777777u);
  PendingEventQuery countOnly{5, 0, nullptr};
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::FetchPendingEvents, &countOnly, instance)),
            kSuccess);
  EXPECT_EQ(countOnly.count, 0u);
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::DestroyInstance, 0, instance)), kSuccess);
  module.Call(FunctionCode::ReleaseModule);
}

// Three events pending: a count-only fetch reports 3 and clears nothing. A fetch with capacity 2
// collects mode then level and leaves label pending, so the next count is 1. Collecting label
// brings it to 0.
TEST(Dispatch, PendingEventsAreCountedThenCollectedUpToCapacity) {
  ASSERT_GL_CONTEXT();
  TestPluginModule module;
  ASSERT_TRUE(module.ready()) << module.error();
  // Declaration order is 2, 0, 3, 1, so collection visits 2, 0, 3.
  module.knobs().pendingEvents = {
      {kTestLevel, 0x2222}, {kTestMode, 0x1111000000000001ull}, {kTestLabel, 0x3333}};
  // The pending events are set before creation, so the new instance starts with all three.
  void* instance = module.CreateInstance();
  ASSERT_NE(instance, nullptr);

  // The second field is prefilled with 0xBB bytes. The call must leave the item pointer as given
  // and store the number it reports in count.
  auto fetch = [&](std::uint32_t capacity, ParameterEvent* items) {
    PendingEventQuery query{capacity, 0xBBBBBBBB, items};
    EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::FetchPendingEvents, &query, instance)),
              kSuccess);
    EXPECT_EQ(query.items, items);
    return query.count;
  };
  // Without an array: the number pending, nothing cleared, whatever the capacity says.
  EXPECT_EQ(fetch(0, nullptr), 3u);
  EXPECT_EQ(fetch(1, nullptr), 3u);

  ParameterEvent items[4];
  std::memset(items, 0xAA, sizeof items);
  // Capacity 0 with an array collects nothing; the next fetch still finds all three pending.
  EXPECT_EQ(fetch(0, items), 0u) << "capacity 0 writes nothing";
  EXPECT_EQ(items[0].id, 0xAAAAAAAAu);
  EXPECT_EQ(fetch(2, items), 2u);
  // Mode comes first, following declaration order rather than list order. Its 64-bit event value
  // keeps its upper half.
  EXPECT_EQ(items[0].id, std::uint32_t{kTestMode});
  EXPECT_EQ(items[0].unused, 0xAAAAAAAAu) << "bytes 4 to 7 are not written";
  EXPECT_EQ(items[0].pendingEvent, 0x1111000000000001ull);
  EXPECT_EQ(items[1].id, std::uint32_t{kTestLevel});
  EXPECT_EQ(items[1].pendingEvent, 0x2222u);
  // The third slot keeps the 0xAA fill, because capacity 2 stops collection after two items.
  EXPECT_EQ(items[2].id, 0xAAAAAAAAu) << "nothing beyond the capacity";

  EXPECT_EQ(fetch(4, nullptr), 1u) << "the one not collected is still pending";
  EXPECT_EQ(fetch(4, items), 1u);
  EXPECT_EQ(items[0].id, std::uint32_t{kTestLabel});
  EXPECT_EQ(items[0].pendingEvent, 0x3333u);
  // Once every event is collected, both a collecting fetch and a count-only fetch report 0.
  EXPECT_EQ(fetch(4, items), 0u);
  EXPECT_EQ(fetch(4, nullptr), 0u);
  EXPECT_EQ(LoadedModule::Low(module.Call(FunctionCode::DestroyInstance, 0, instance)), kSuccess);
  module.Call(FunctionCode::ReleaseModule);
}

}  // namespace
