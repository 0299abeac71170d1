// The registration record as the host reads it, byte by byte, through QueryInfo and
// QueryExtendedInfo; the filling rules of its fixed text fields (the record class linked in
// directly); and the host log sink installed with SetLogCallback.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "host/PluginInfo.h"
#include "tests/testplugin/TestPluginHost.h"

using namespace testsupport;

namespace {

// Copies count bytes starting at a host address into a vector, so whole layouts can be compared
// with one EXPECT_EQ and a failure prints every byte. The address must have count readable bytes
// behind it.
std::vector<std::uint8_t> BytesAt(HostWord address, std::size_t count) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(address);
  return std::vector<std::uint8_t>(bytes, bytes + count);
}

// Pushes the value low byte first, so 2 becomes 02 00 00 00; the expected record is built in this
// little-endian order.
void AppendU32(std::vector<std::uint8_t>* bytes, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes->push_back(std::uint8_t(value >> shift));
}

// Always writes exactly width bytes: the text, cut off at width, then zeros. "VEX ASCII" at width
// 16 gives 9 letters and 7 zeros, and a text of exactly width bytes gets no terminator.
void AppendText(std::vector<std::uint8_t>* bytes, const char* text, std::size_t width) {
  const std::size_t length = std::strlen(text);
  for (std::size_t i = 0; i < width; ++i) bytes->push_back(i < length ? std::uint8_t(text[i]) : 0);
}

// Copies sizeof(T) bytes from the given offset with memcpy, so a field can be read at any offset
// without casting the address to a T pointer.
template <typename T>
T ReadAt(HostWord address, std::size_t offset) {
  T value;
  std::memcpy(&value, reinterpret_cast<const std::uint8_t*>(address) + offset, sizeof value);
  return value;
}

// 53 bytes: 17 ASCII characters, a three-byte sequence at offset 17, then 33 more characters. The
// length and offset checks below depend on this layout.
const char kDescription[] = "ASCII art effect \xE2\x80\x94 converts video to character grid";

TEST(Registration, InfoAndExtendedPartsReadAsBytes) {
  LoadedModule module(VexModulePath());
  ASSERT_TRUE(module.ok()) << module.error();
  const HostWord info = module.Call(FunctionCode::QueryInfo);
  ASSERT_NE(info, HostWord{0});

  // The info part is 32 bytes: the words 2 and 1, the 4-byte identifier, the 16-byte name and a
  // zero word (4 + 4 + 4 + 16 + 4).
  std::vector<std::uint8_t> expected;
  AppendU32(&expected, 2);
  AppendU32(&expected, 1);
  AppendText(&expected, "VA01", 4);  // no terminator: the name follows at once
  AppendText(&expected, "VEX ASCII", 16);
  AppendU32(&expected, 0);
  EXPECT_EQ(BytesAt(info, 32), expected);

  const HostWord extended = module.Call(FunctionCode::QueryExtendedInfo);
  ASSERT_NE(extended, HostWord{0});
  EXPECT_EQ(extended, info + 32) << "the extended part follows the info part";
  // The extended part holds words at offsets 0, 4 and 24 and pointers at 8, 16 and 32; these
  // offsets assume 8-byte pointers, which makes the part 40 bytes long.
  EXPECT_EQ(ReadAt<std::uint32_t>(extended, 0), 2u);
  EXPECT_EQ(ReadAt<std::uint32_t>(extended, 4), 1u);
  const char* description = ReadAt<const char*>(extended, 8);
  const char* about = ReadAt<const char*>(extended, 16);
  ASSERT_NE(description, nullptr);
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(std::strlen(description), 53u);
  EXPECT_EQ(std::string(description), kDescription);
  EXPECT_EQ(std::string(description + 17, 3), "\xE2\x80\x94") << "U+2014 as UTF-8";
  EXPECT_STREQ(about, "Lanternfish Studios");
  EXPECT_EQ(ReadAt<std::uint32_t>(extended, 24), 0u);
  EXPECT_EQ(ReadAt<const void*>(extended, 32), nullptr);

  // Neither part is rebuilt per query, nor touched by making or releasing the prototype.
  const std::vector<std::uint8_t> extendedBytes = BytesAt(extended, 40);
  // Both steps must succeed before the second reads, so that the comparisons below actually run
  // after the prototype has been made and released.
  ASSERT_EQ(module.Low(module.Call(FunctionCode::QueryParameterCount)), 8u);
  ASSERT_EQ(module.Low(module.Call(FunctionCode::ReleaseModule)), kSuccess);
  EXPECT_EQ(module.Call(FunctionCode::QueryInfo), info);
  EXPECT_EQ(module.Call(FunctionCode::QueryExtendedInfo), extended);
  EXPECT_EQ(BytesAt(info, 32), expected);
  EXPECT_EQ(BytesAt(extended, 40), extendedBytes);
  // The description pointer read before the release must still reach the same text afterwards.
  EXPECT_STREQ(description, kDescription);
}

// The record in zero-filled storage, as a static object lives.
alignas(PluginInfo) unsigned char recordStorage[sizeof(PluginInfo)];

// Always fails and hands back null; it exists only so that Factory() can be checked against its
// address.
std::uint32_t NoFactory(CFFGLPlugin** instance) {
  *instance = nullptr;
  return kFailure;
}

TEST(Registration, FixedTextFieldsAreFilledUpToTheirWidth) {
  const struct {
    const char* identifier;
    const char* name;
    const char* identifierBytes;  // exactly 4
    const char* nameBytes;        // exactly 16
  } cases[] = {
      {"VA01", "VEX ASCII", "VA01", "VEX ASCII\0\0\0\0\0\0\0"},
      {"AB", "", "AB\0\0", "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"},
      {"ABCDE", "0123456789abcde", "ABCD", "0123456789abcde\0"},
      {"WXYZ", "0123456789abcdef", "WXYZ", "0123456789abcdef"},   // 16: no terminator
      {"WXYZ", "0123456789abcdefg", "WXYZ", "0123456789abcdef"},  // 17: first 16
  };
  // Each case builds a record with placement new on storage zeroed first, so bytes left by the
  // previous case cannot pass for zero padding.
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    std::memset(recordStorage, 0, sizeof recordStorage);
    const char* description = "about the plugin";
    // 3 and 4 come back as pluginMajor and pluginMinor. 0x11223344 has four distinct bytes, so a
    // name that overran its 16 bytes would change pluginType.
    auto* record = new (recordStorage)
        PluginInfo(NoFactory, entry.identifier, entry.name, 2, 1, 3, 4, 0x11223344, description,
                   "about", 0, nullptr, nullptr, nullptr);
    // Constructing the record registers it, so the registered pointer is the record just built.
    EXPECT_EQ(RegisteredPluginInfo(), record);
    const PluginInfoPart* info = record->InfoPart();
    EXPECT_EQ(std::string(info->identifier, 4), std::string(entry.identifierBytes, 4));
    EXPECT_EQ(std::string(info->name, 16), std::string(entry.nameBytes, 16));
    EXPECT_EQ(info->pluginType, 0x11223344u) << "the name never runs into the type";
    const PluginExtendedInfoPart* extended = record->ExtendedPart();
    EXPECT_EQ(extended->pluginMajor, 3u);
    EXPECT_EQ(extended->pluginMinor, 4u);
    EXPECT_NE(extended->description, description) << "the record keeps its own copy";
    EXPECT_STREQ(extended->description, description);
    EXPECT_EQ(record->Factory(), &NoFactory);
    // The destructor is called by hand because the record lives in static storage from placement
    // new; the storage itself is reused by the next case.
    record->~PluginInfo();
  }
}

// Host log callbacks that remember which of them got which text pointer.
struct LogCall {
  // 1 or 2, whichever callback was called.
  int callback;
  // Kept as received, so tests can compare addresses rather than contents.
  const char* text;
};
// A function-local static, because the callbacks are plain functions with no context to write
// into.
std::vector<LogCall>& LogCalls() {
  static std::vector<LogCall> calls;
  return calls;
}
void FirstCallback(const char* text) {
  LogCalls().push_back({1, text});
}
void SecondCallback(const char* text) {
  LogCalls().push_back({2, text});
}

TEST(Registration, LogCallbackIsReplacedAndRemoved) {
  ASSERT_GL_CONTEXT();
  TestPluginModule module;
  ASSERT_TRUE(module.ready()) << module.error();
  auto setLogCallback = reinterpret_cast<SetLogCallbackFunction>(module.Symbol("SetLogCallback"));
  ASSERT_NE(setLogCallback, nullptr);
  TestPluginKnobs& knobs = module.knobs();
  std::vector<void*> instances;
  // Clears the log, creates one instance and returns what the sink received during that creation.
  // Each instance is kept so it can be destroyed at the end.
  auto createWithLog = [&] {
    LogCalls().clear();
    void* instance = module.CreateInstance();
    EXPECT_NE(instance, nullptr);
    instances.push_back(instance);
    return LogCalls();
  };

  setLogCallback(FirstCallback);  // before any plugMain call
  std::vector<LogCall> calls = createWithLog();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].callback, 1);
  EXPECT_EQ(calls[0].text, knobs.initGLLogLine) << "the same text, not a copy";

  setLogCallback(SecondCallback);
  calls = createWithLog();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].callback, 2);

  // Installing null removes the sink; creation then reaches no callback.
  setLogCallback(nullptr);
  EXPECT_TRUE(createWithLog().empty());

  setLogCallback(FirstCallback);
  // With a sink installed but no text to log, nothing is passed on, so the sink is never handed
  // null.
  knobs.initGLLogLine = nullptr;
  EXPECT_TRUE(createWithLog().empty()) << "a null text is not passed on";

  // Cleanup destroys every instance, releases the module and removes the sink last, so the static
  // callbacks do not stay installed after this test.
  for (void* instance : instances) module.Call(FunctionCode::DestroyInstance, 0, instance);
  module.Call(FunctionCode::ReleaseModule);
  setLogCallback(nullptr);
}

}  // namespace
