// The parameter registry: the effect's catalogue as the host reads it through plugMain (names,
// types, defaults, elements, ranges, attributes), and the registry class itself, linked in
// directly, for the declaration rules the effect does not exercise; and parameters bound to the
// fields of a plugin class.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "framework/CFFGLPlugin.h"
#include "framework/CFFGLPluginManager.h"
#include "tests/testplugin/TestPluginHost.h"

using namespace testsupport;

namespace {

// Forwards to LoadedModule::Low so that the many checks below stay short.
std::uint32_t Low(HostWord word) {
  return LoadedModule::Low(word);
}

// What every parameter of the effect answers alike: no attributes, no lists, the range 0..1.
void ExpectPlainAttributes(LoadedModule& module, std::uint32_t id) {
  // Every effect parameter answers 0 for the int attribute, 1 for the flag attribute and 0 for
  // both list counts.
  EXPECT_EQ(Low(module.Call(FunctionCode::QueryIntAttribute, id)), 0u);
  EXPECT_EQ(Low(module.Call(FunctionCode::QueryFlagAttribute, id)), 1u);
  EXPECT_EQ(Low(module.Call(FunctionCode::QueryTextListCount, id)), 0u);
  EXPECT_EQ(Low(module.Call(FunctionCode::QueryValueListCount, id)), 0u);
  // Item 0 of an empty list is absent: the text item answers a null word and the value item
  // answers failure.
  ElementRef item{id, 0};
  EXPECT_EQ(module.Call(FunctionCode::QueryTextListItem, &item), HostWord{0});
  EXPECT_EQ(Low(module.Call(FunctionCode::QueryValueListItem, &item)), kFailure);
  // Both bounds are preset to -7, so reading 0 and 1 afterwards shows that the call wrote both of
  // them.
  RangeQuery range{id, -7.0f, -7.0f};
  EXPECT_EQ(Low(module.Call(FunctionCode::QueryParameterRange, &range)), kSuccess);
  EXPECT_EQ(range.minimum, 0.0f);
  EXPECT_EQ(range.maximum, 1.0f);
}

TEST(EffectCatalogue, ParametersAsTheHostReadsThem) {
  LoadedModule module(VexModulePath());
  ASSERT_TRUE(module.ok()) << module.error();
  const struct {
    const char* name;
    std::uint32_t type;
    float defaultValue;
    std::uint32_t elements;
  } parameters[] = {
      {"Char Size", ParamTypeUnitFloat, 0.3f, 1},  {"Color Mode", ParamTypeOption, 0.0f, 4},
      {"Edge Boost", ParamTypeUnitFloat, 0.3f, 1}, {"Invert", ParamTypeBoolean, 0.0f, 1},
      {"Blend", ParamTypeUnitFloat, 1.0f, 1},      {"Contrast", ParamTypeUnitFloat, 0.3f, 1},
      {"Hue Shift", ParamTypeUnitFloat, 0.0f, 1},  {"Speed", ParamTypeUnitFloat, 0.5f, 1},
  };
  ASSERT_EQ(Low(module.Call(FunctionCode::QueryParameterCount)), 8u);
  // The table is in id order, 0 to 7. Defaults are compared as float bit patterns, so 0.3f must
  // match exactly, with no tolerance.
  for (std::uint32_t id = 0; id < 8; ++id) {
    SCOPED_TRACE(parameters[id].name);
    const char* name = TextAt(module.Call(FunctionCode::QueryParameterName, id));
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, parameters[id].name);
    EXPECT_EQ(Low(module.Call(FunctionCode::QueryParameterType, id)), parameters[id].type);
    EXPECT_EQ(Low(module.Call(FunctionCode::QueryParameterDefault, id)),
              BitsOf(parameters[id].defaultValue));
    EXPECT_EQ(Low(module.Call(FunctionCode::QueryElementCount, id)), parameters[id].elements);
    ExpectPlainAttributes(module, id);
  }
  // Checks the first default against a literal bit pattern, so that an error inside BitsOf cannot
  // hide a wrong default.
  EXPECT_EQ(Low(module.Call(FunctionCode::QueryParameterDefault, 0)), 0x3E99999Au);
  // The name pointer is the registry's own text: the same on every call.
  EXPECT_EQ(module.Call(FunctionCode::QueryParameterName, 7),
            module.Call(FunctionCode::QueryParameterName, 7));

  const struct {
    const char* name;
    float value;
  } colorModes[] = {
      {"Green Terminal", 0.0f}, {"Source Color", 1.0f}, {"White", 2.0f}, {"Zirco Pink", 3.0f}};
  // Each colour mode's element value equals its index, 0 to 3.
  for (std::uint32_t index = 0; index < 4; ++index) {
    ElementRef ref{1, index};
    const char* name = TextAt(module.Call(FunctionCode::QueryElementName, &ref));
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, colorModes[index].name);
    EXPECT_EQ(Low(module.Call(FunctionCode::QueryElementValue, &ref)),
              BitsOf(colorModes[index].value));
  }
  // A plain parameter has one unnamed element of value 0.0.
  ElementRef plain{4, 0};
  // Id 4, Blend, is one of the plain parameters.
  const char* plainName = TextAt(module.Call(FunctionCode::QueryElementName, &plain));
  ASSERT_NE(plainName, nullptr);
  EXPECT_STREQ(plainName, "");
  EXPECT_EQ(Low(module.Call(FunctionCode::QueryElementValue, &plain)), 0u);
  module.Call(FunctionCode::ReleaseModule);
}

TEST(EffectCatalogue, AbsentParametersAndElements) {
  LoadedModule module(VexModulePath());
  ASSERT_TRUE(module.ok()) << module.error();
  // The ids 8, 100 and the largest 32-bit value lie beyond the 8 declared parameters. Name, type,
  // default, element count and attributes fail for them. The list counts still answer 0, and the
  // range call still succeeds with 0..1, exactly as for a real parameter.
  for (std::uint32_t id : {8u, 100u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(module.Call(FunctionCode::QueryParameterName, id), HostWord{0});
    EXPECT_EQ(Low(module.Call(FunctionCode::QueryParameterType, id)), kFailure);
    EXPECT_EQ(Low(module.Call(FunctionCode::QueryParameterDefault, id)), kFailure);
    EXPECT_EQ(Low(module.Call(FunctionCode::QueryElementCount, id)), kFailure);
    EXPECT_EQ(Low(module.Call(FunctionCode::QueryIntAttribute, id)), kFailure);
    EXPECT_EQ(Low(module.Call(FunctionCode::QueryFlagAttribute, id)), kFailure);
    EXPECT_EQ(Low(module.Call(FunctionCode::QueryTextListCount, id)), 0u);
    EXPECT_EQ(Low(module.Call(FunctionCode::QueryValueListCount, id)), 0u);
    RangeQuery range{id, -7.0f, -7.0f};
    EXPECT_EQ(Low(module.Call(FunctionCode::QueryParameterRange, &range)), kSuccess);
    EXPECT_EQ(range.minimum, 0.0f);
    EXPECT_EQ(range.maximum, 1.0f);
  }
  // These are index 4, one past Color Mode's four elements; the largest index; index 1 on a
  // one-element parameter; and the absent id 8.
  const ElementRef absent[] = {{1, 4}, {1, 0xFFFFFFFF}, {0, 1}, {8, 0}};
  for (const ElementRef& each : absent) {
    ElementRef ref = each;
    SCOPED_TRACE(std::to_string(ref.id) + "/" + std::to_string(ref.index));
    EXPECT_EQ(module.Call(FunctionCode::QueryElementName, &ref), HostWord{0});
    EXPECT_EQ(Low(module.Call(FunctionCode::QueryElementValue, &ref)), kFailure);
  }
  module.Call(FunctionCode::ReleaseModule);
}

TEST(EffectCatalogue, TextParameterDefaultIsAFullPointer) {
  TestPluginModule module;
  ASSERT_TRUE(module.ready()) << module.error();
  // A text default comes back as the whole pointer word rather than its low half, so it can be
  // followed to "hello".
  const HostWord caption = module.Call(FunctionCode::QueryParameterDefault, kTestCaption);
  ASSERT_NE(caption, HostWord{0});
  EXPECT_STREQ(TextAt(caption), "hello");
  const HostWord label = module.Call(FunctionCode::QueryParameterDefault, kTestLabel);
  ASSERT_NE(label, HostWord{0});
  // An empty default is still a non-null pointer to an empty string.
  EXPECT_EQ(TextAt(label)[0], '\0') << "an empty default text, not a number";
  EXPECT_EQ(Low(module.Call(FunctionCode::QueryParameterDefault, kTestMode)), BitsOf(2.0f));
  module.Call(FunctionCode::ReleaseModule);
}

// The registry class itself, with the declarations open to the test.
class Registry : public CFFGLPluginManager {
 public:
  Registry() : CFFGLPluginManager(false) {}
  using CFFGLPluginManager::DeclareOptionElement;
  using CFFGLPluginManager::DeclareOptionParameter;
  using CFFGLPluginManager::DeclareParameter;
  using CFFGLPluginManager::Find;
  using CFFGLPluginManager::SetMaximumInputs;

  // The word is preset to kFailureWord, so a call that writes nothing leaves a recognisable value
  // before it is read as a float.
  float DefaultOf(std::uint32_t id) const {
    HostWord word = kFailureWord;
    GetParameterDefault(id, &word);
    return FloatOf(word);
  }
};

TEST(ParameterRegistry, DeclaredDefaultsAreClampedOnlyForUnitFloats) {
  const struct {
    std::uint32_t type;
    float declared;
    float stored;
  } cases[] = {
      {ParamTypeUnitFloat, 1.5f, 1.0f}, {ParamTypeUnitFloat, -0.2f, 0.0f},
      {ParamTypeUnitFloat, 0.4f, 0.4f}, {ParamTypeBoolean, 1.5f, 1.5f},
      {ParamTypeBoolean, -3.0f, -3.0f}, {42, 7.0f, 7.0f},
  };
  Registry registry;
  std::uint32_t id = 0;
  // Ids 0 to 5 follow the case order. Only unit floats are clamped into 0..1 (1.5 becomes 1.0,
  // -0.2 becomes 0.0); booleans and the unknown type 42 keep the declared value.
  for (const auto& entry : cases) registry.DeclareParameter(id++, "p", entry.type, entry.declared);
  // Id 6 is an option parameter with 2 elements and a default of 7, above its element range.
  registry.DeclareOptionParameter(id, "o", 2, 7.0f);
  id = 0;
  for (const auto& entry : cases) EXPECT_EQ(registry.DefaultOf(id++), entry.stored) << id;
  EXPECT_EQ(registry.DefaultOf(id), 7.0f) << "option defaults are not clamped";
  EXPECT_EQ(registry.GetParameterType(id), std::uint32_t{ParamTypeOption});
}

TEST(ParameterRegistry, FirstDeclarationOfAnIdWins) {
  Registry registry;
  registry.DeclareParameter(0, "first", ParamTypeUnitFloat, 0.5f);
  registry.DeclareOptionParameter(0, "second", 3, 2.0f);
  registry.DeclareOptionElement(0, 0, "ignored", 4.0f);  // reaches the first record's element
  // A count of 2 shows that the second declaration is kept as a record. Every lookup by id 0,
  // however, reaches the first record: its name, type, single element and default.
  EXPECT_EQ(registry.GetParameterCount(), 2u);
  EXPECT_STREQ(registry.GetParameterName(0), "first");
  EXPECT_EQ(registry.GetParameterType(0), std::uint32_t{ParamTypeUnitFloat});
  EXPECT_EQ(registry.GetElementCount(0), 1u);
  EXPECT_EQ(registry.DefaultOf(0), 0.5f);
  HostWord value = 0;
  registry.GetElementValue(0, 0, &value);
  // The element value written for id 0 landed in the first record's only element.
  EXPECT_EQ(FloatOf(value), 4.0f);
}

TEST(ParameterRegistry, OptionElementsOutsideTheListAreIgnored) {
  Registry registry;
  // Two elements are declared, but only index 1 is named, so element 0 keeps an empty name.
  registry.DeclareOptionParameter(5, "o", 2, 0.0f);
  registry.DeclareOptionElement(5, 1, "second", 1.0f);
  // Index 2 lies past the two-element list and id 6 was never declared; both declarations are
  // dropped without effect.
  registry.DeclareOptionElement(5, 2, "beyond", 9.0f);
  registry.DeclareOptionElement(6, 0, "nobody", 9.0f);
  EXPECT_EQ(registry.GetElementCount(5), 2u);
  EXPECT_STREQ(registry.GetElementName(5, 0), "");
  EXPECT_STREQ(registry.GetElementName(5, 1), "second");
  EXPECT_EQ(registry.GetElementName(5, 2), nullptr);
  EXPECT_EQ(registry.GetElementCount(6), kFailure);
  // Setting an element value follows the same bounds: index 2 fails and index 1 succeeds.
  EXPECT_EQ(registry.SetElementValue(5, 2, 1.0f), kFailure);
  EXPECT_EQ(registry.SetElementValue(5, 1, 3.0f), kSuccess);
}

// A plugin class that states each parameter once, bound to its field.
class BoundPlugin : public CFFGLPlugin {
 public:
  // The bind calls run in the constructor body, after the members' initialisers, so they overwrite
  // -1 and "unset" with the declared defaults. Id 3 is declared with no field.
  BoundPlugin() : CFFGLPlugin(false) {
    BindParameter(0, "Amount", ParamTypeUnitFloat, 1.5f, &amount);
    // Each element's value is its position in the list, so Star is 2.0.
    BindOptionParameter(1, "Shape", {"Circle", "Square", "Star"}, 2.0f, &shape);
    BindTextParameter(2, "Caption", "hello", &caption);
    DeclareParameter(3, "Unbound", ParamTypeUnitFloat, 0.0f);
  }
  // Starting values that differ from every default, so the test can see that binding wrote the
  // fields.
  float amount = -1.0f;
  float shape = -1.0f;
  std::string caption = "unset";
};

TEST(BoundParameters, DeclaredOnceStoredInTheirFieldsAndReadBack) {
  BoundPlugin plugin;
  EXPECT_EQ(plugin.GetParameterCount(), 4u);
  EXPECT_STREQ(plugin.GetParameterName(1), "Shape");
  EXPECT_EQ(plugin.GetParameterType(1), std::uint32_t{ParamTypeOption});
  EXPECT_EQ(plugin.GetElementCount(1), 3u);
  EXPECT_STREQ(plugin.GetElementName(1, 2), "Star");
  HostWord word = 0;
  plugin.GetElementValue(1, 2, &word);
  EXPECT_EQ(FloatOf(word), 2.0f);
  plugin.GetParameterDefault(2, &word);
  EXPECT_STREQ(TextAt(word), "hello");
  EXPECT_EQ(plugin.shape, 2.0f) << "each field starts at its default";
  EXPECT_EQ(plugin.caption, "hello");

  // The host's writes, any value, land in the fields and read back.
  EXPECT_EQ(plugin.ApplyFloatParameter(0, -7.0f), kSuccess);
  EXPECT_EQ(plugin.amount, -7.0f);
  EXPECT_EQ(plugin.ReadFloatParameter(0), -7.0f);
  EXPECT_EQ(plugin.ApplyFloatParameter(1, 1.0f), kSuccess);
  EXPECT_EQ(plugin.ReadFloatParameter(1), 1.0f);
  EXPECT_EQ(plugin.ApplyTextParameter(2, "world"), kSuccess);
  EXPECT_STREQ(TextAt(plugin.ReadTextParameter(2)), "world");
  // A null text succeeds and is stored as an empty string.
  EXPECT_EQ(plugin.ApplyTextParameter(2, nullptr), kSuccess);
  EXPECT_EQ(plugin.caption, "") << "a null text is stored empty";

  // Ids with no field, or of the other kind of value, are refused as before.
  EXPECT_EQ(plugin.ApplyFloatParameter(3, 0.5f), kFailure);
  EXPECT_EQ(plugin.ApplyFloatParameter(2, 0.5f), kFailure);
  EXPECT_EQ(plugin.ApplyTextParameter(0, "x"), kFailure);
  EXPECT_EQ(plugin.ReadFloatParameter(9), 0.0f);
  EXPECT_EQ(plugin.ReadTextParameter(0), kFailureWord);
  EXPECT_EQ(plugin.amount, -7.0f);
}

}  // namespace
