// Turns the text of the Characters parameter (UTF-8, darkest first) into the glyphs the Custom set
// draws: 1 to 64 characters of the font. What cannot be drawn is left out and named in the log
// lines the result carries; text with nothing drawable falls back to the Classic ramp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace glyphfont {

constexpr int kMaxCharacters = 64;
// Bytes of the text read at most; anything past them is ignored (and said in the log).
constexpr std::size_t kMaxTextBytes = 4096;
// The Classic ramp, darkest first: what Custom draws when the text gives no character.
constexpr char kClassicRamp[] = " .:-=+*#%@";

struct CharacterList {
  std::array<std::uint8_t, kMaxCharacters> codes{};  // ASCII codes, darkest first
  int count = 0;                                     // codes used, 1..kMaxCharacters
  bool fellBack = false;                             // codes hold the Classic ramp
  // One single-line text per thing to tell the author, in the order they apply; empty when the
  // text is used as typed. The module writes each once when the text is set.
  std::vector<std::string> logLines;
};

// Reads at most kMaxTextBytes bytes of `text` and never past its terminator; null is taken as
// empty. Never fails: the result always holds at least one drawable code.
CharacterList ParseCharacters(const char* text);

}  // namespace glyphfont
