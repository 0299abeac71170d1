// The Characters text as the glyphs Custom draws: what is kept, what is left out and named, when
// the Classic ramp stands in, and the log lines, which stay one line each. Every text is copied
// into a buffer of its exact size so that a sanitizer build catches a read past its end.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "effect/CharacterList.h"
#include "effect/GlyphFont.h"

namespace {

using glyphfont::CharacterList;
using glyphfont::kMaxCharacters;
using glyphfont::kMaxTextBytes;

const std::string kPrefix = "VexGlyph: Characters: ";
const std::string kClassic = " .:-=+*#%@";

// `bytes` copied with its terminator into a heap block of exactly that size; without the
// terminator when `terminated` is false.
std::unique_ptr<char[]> ExactCopy(const std::string& bytes, bool terminated = true) {
  std::unique_ptr<char[]> copy(new char[bytes.size() + (terminated ? 1 : 0)]);
  bytes.copy(copy.get(), bytes.size());
  if (terminated) copy[bytes.size()] = '\0';
  return copy;
}

std::string Codes(const CharacterList& list) {
  return std::string(list.codes.begin(), list.codes.begin() + list.count);
}

// What holds for any text: 1..64 codes the font has, and log lines of one line each.
void ExpectSound(const CharacterList& list) {
  ASSERT_GE(list.count, 1);
  ASSERT_LE(list.count, kMaxCharacters);
  for (int i = 0; i < list.count; ++i) EXPECT_TRUE(glyphfont::Has(list.codes[i])) << i;
  for (const std::string& line : list.logLines) {
    EXPECT_EQ(line.rfind(kPrefix, 0), 0u) << line;
    EXPECT_EQ(line.find_first_of("\n\r"), std::string::npos) << line;
  }
}

// Printable ASCII in turn, as many as asked.
std::string PrintableRun(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>('!' + i % 94);
  return text;
}

struct Case {
  const char* name;
  std::string text;
  std::string codes;
  bool fellBack;
  std::vector<std::string> logLines;
};

// Names the case in gtest's output rather than dumping its bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class CharacterListCases : public testing::TestWithParam<Case> {};

TEST_P(CharacterListCases, KeepsWhatTheFontHasAndNamesTheRest) {
  const Case& c = GetParam();
  const std::unique_ptr<char[]> text = ExactCopy(c.text);
  const CharacterList list = glyphfont::ParseCharacters(text.get());
  ExpectSound(list);
  EXPECT_EQ(Codes(list), c.codes);
  EXPECT_EQ(list.fellBack, c.fellBack);
  std::vector<std::string> expectedLines;
  for (const std::string& line : c.logLines) expectedLines.push_back(kPrefix + line);
  EXPECT_EQ(list.logLines, expectedLines);
}

const Case kCases[] = {
    {"PlainAscii", " .oO@", " .oO@", false, {}},
    {"RepeatsAndSpacesKept", "  ..##", "  ..##", false, {}},
    {"NonAsciiLeftOutAndNamedOnce",
     "a\xC3\xA9"
     "b\xC3\xA9\xE2\x96\x88"
     "c",
     "abc",
     false,
     {"left out '\xC3\xA9' and '\xE2\x96\x88' (not in the font)"}},
    {"InvalidBytesNamedInHex",
     "a\xFF"
     "b\xC0\xAF"
     "c\x80",
     "abc",
     false,
     {"left out '\\xff', '\\xc0', '\\xaf' and '\\x80' (not valid UTF-8)"}},
    {"SurrogateAndPastLastCodePointAreInvalid",
     "x\xED\xA0\x80y\xF4\x90\x80\x80",
     "xy",
     false,
     {"left out '\\xed', '\\xa0', '\\x80', '\\xf4' and '\\x90' (not valid UTF-8)"}},
    {"BothKinds",
     "\xC3\xA9x\xFE",
     "x",
     false,
     {"left out '\xC3\xA9' (not in the font); '\\xfe' (not valid UTF-8)"}},
    {"TruncatedSequenceAtTheEnd",
     "ab\xE2\x82",
     "ab",
     false,
     {"left out '\\xe2\\x82' (not valid UTF-8)"}},
    {"TruncatedLeadByteAtTheEnd", "ab\xF0", "ab", false, {"left out '\\xf0' (not valid UTF-8)"}},
    {"LineBreakAndControlsNamedAsEscapes",
     "a\nb\tc\r\x01\x7F",
     "abc",
     false,
     {"left out '\\n', '\\t', '\\r', '\\x01' and '\\x7f' (not in the font)"}},
    {"InvisibleAndLineSeparatingCodePointsNamedByNumber",
     "a\xE2\x80\xA8\xE2\x80\x8B\xC2\x85",
     "a",
     false,
     {"left out 'U+2028', 'U+200B' and 'U+0085' (not in the font)"}},
    {"Empty", "", kClassic, true, {"the text is empty; drawing the Classic ramp"}},
    {"OnlyMissingCharacters",
     "\xC3\xA9\xC3\xBC\n",
     kClassic,
     true,
     {"left out '\xC3\xA9', '\xC3\xBC' and '\\n' (not in the font)",
      "none of the text is in the font; drawing the Classic ramp"}},
    {"ManyMissingCharactersCounted",
     "\xCE\xB1\xCE\xB2\xCE\xB3\xCE\xB4\xCE\xB5\xCE\xB6\xCE\xB7"
     "\xCE\xB8\xCE\xB9\xCE\xBA"
     "x",
     "x",
     false,
     {"left out '\xCE\xB1', '\xCE\xB2', '\xCE\xB3', '\xCE\xB4', '\xCE\xB5', '\xCE\xB6', "
      "'\xCE\xB7', '\xCE\xB8' and 2 more (not in the font)"}},
    {"SixtyFourKept", PrintableRun(64), PrintableRun(64), false, {}},
    {"EightyCharactersKeepTheFirstSixtyFour",
     PrintableRun(80),
     PrintableRun(64),
     false,
     {"kept the first 64 of 80 characters"}},
    {"LeftOutCharactersDoNotCountTowardsTheLimit",
     "\xC3\xA9" + PrintableRun(64),
     PrintableRun(64),
     false,
     {"left out '\xC3\xA9' (not in the font)"}},
};

INSTANTIATE_TEST_SUITE_P(CharacterList, CharacterListCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(CharacterList, NullDrawsTheClassicRamp) {
  const CharacterList list = glyphfont::ParseCharacters(nullptr);
  ExpectSound(list);
  EXPECT_EQ(Codes(list), kClassic);
  EXPECT_TRUE(list.fellBack);
  EXPECT_EQ(list.logLines,
            std::vector<std::string>{kPrefix + "there is no text; drawing the Classic ramp"});
}

// A text past the limit is read up to it and no further, terminated or not; a character the
// limit cuts in two is not the author's fault and is not named.
TEST(CharacterList, ReadsNoMoreThanTheLimit) {
  const std::string cutLine = kPrefix + "read only the first 4096 bytes of the text";
  const std::unique_ptr<char[]> unterminated =
      ExactCopy(std::string(kMaxTextBytes, '#'), /*terminated=*/false);
  CharacterList list = glyphfont::ParseCharacters(unterminated.get());
  ExpectSound(list);
  EXPECT_EQ(Codes(list), std::string(kMaxCharacters, '#'));
  EXPECT_EQ(list.logLines,
            (std::vector<std::string>{cutLine, kPrefix + "kept the first 64 of 4096 characters"}));

  const std::unique_ptr<char[]> splitAtLimit =
      ExactCopy(std::string(kMaxTextBytes - 1, '\xFF') + "\xC3\xA9" + "@@@@");
  list = glyphfont::ParseCharacters(splitAtLimit.get());
  ExpectSound(list);
  EXPECT_TRUE(list.fellBack);
  EXPECT_EQ(list.logLines,
            (std::vector<std::string>{
                cutLine, kPrefix + "left out '\\xff' (not valid UTF-8)",
                kPrefix + "none of the text is in the font; drawing the Classic ramp"}));

  const std::unique_ptr<char[]> exactlyUnderLimit = ExactCopy(std::string(kMaxTextBytes - 1, '.'));
  list = glyphfont::ParseCharacters(exactlyUnderLimit.get());
  EXPECT_EQ(list.logLines,
            (std::vector<std::string>{kPrefix + "kept the first 64 of 4095 characters"}));
}

}  // namespace
