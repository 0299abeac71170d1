#include "effect/CharacterList.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "effect/GlyphFont.h"

namespace glyphfont {

namespace {

constexpr const char* kLogPrefix = "VexGlyph: Characters: ";
// Distinct things named in one list of the log line; any further ones are counted.
constexpr int kMaxNamed = 8;

// One step through UTF-8: a well-formed sequence (Unicode's table of well-formed byte sequences:
// no overlong forms, surrogates or code points past U+10FFFF), or the maximal ill-formed part
// to leave out, which is at least one byte. `endsEarly` marks a sequence the end of the bytes cut
// short, which is not invalid when the end is where the reading stopped.
struct Step {
  std::uint32_t codePoint = 0;
  std::size_t length = 1;
  bool valid = false;
  bool endsEarly = false;
};

Step DecodeOne(const unsigned char* bytes, std::size_t available) {
  Step step;
  const unsigned char lead = bytes[0];
  if (lead < 0x80) {
    step.codePoint = lead;
    step.valid = true;
    return step;
  }
  std::size_t length = 0;
  unsigned char secondLow = 0x80, secondHigh = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) secondLow = 0xA0;   // overlong below U+0800
    if (lead == 0xED) secondHigh = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) secondLow = 0x90;   // overlong below U+10000
    if (lead == 0xF4) secondHigh = 0x8F;  // past U+10FFFF
  } else {
    return step;  // a continuation byte, 0xC0, 0xC1 or 0xF5..0xFF where a character starts
  }
  std::uint32_t codePoint = lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    if (i == available) {
      step.length = i;
      step.endsEarly = true;
      return step;
    }
    const unsigned char low = i == 1 ? secondLow : 0x80, high = i == 1 ? secondHigh : 0xBF;
    if (bytes[i] < low || bytes[i] > high) {
      step.length = i;
      return step;
    }
    codePoint = (codePoint << 6) | (bytes[i] & 0x3F);
  }
  step.codePoint = codePoint;
  step.length = length;
  step.valid = true;
  return step;
}

// Code points that would not show as themselves in a log line, or would break it: controls,
// line and paragraph separators, zero-width and direction marks, combining marks, the BOM.
bool ShowsAsCodePoint(std::uint32_t codePoint) {
  return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F) || codePoint == 0xAD ||
         (codePoint >= 0x300 && codePoint <= 0x36F) ||
         (codePoint >= 0x200B && codePoint <= 0x200F) ||
         (codePoint >= 0x2028 && codePoint <= 0x202E) ||
         (codePoint >= 0x2060 && codePoint <= 0x206F) || codePoint == 0xFEFF;
}

// A character the font lacks, as the log names it: itself, or an escape that keeps the line one
// line and shows what was typed (`\n`, `\t`, `\x01`, `U+200B`).
std::string NameOfCharacter(const unsigned char* bytes, const Step& step) {
  char buffer[16];
  if (step.codePoint == '\n') return "\\n";
  if (step.codePoint == '\r') return "\\r";
  if (step.codePoint == '\t') return "\\t";
  if (step.codePoint < 0x80 && ShowsAsCodePoint(step.codePoint)) {
    std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned>(step.codePoint));
    return buffer;
  }
  if (ShowsAsCodePoint(step.codePoint)) {
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(step.codePoint));
    return buffer;
  }
  return std::string(reinterpret_cast<const char*>(bytes), step.length);
}

std::string NameOfBytes(const unsigned char* bytes, std::size_t length) {
  std::string name;
  char buffer[8];
  for (std::size_t i = 0; i < length; ++i) {
    std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned>(bytes[i]));
    name += buffer;
  }
  return name;
}

// The distinct things of one kind that were left out, in the order first met.
struct LeftOut {
  std::vector<std::string> names;

  void Add(std::string name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(std::move(name));
    }
  }

  // "'a'", "'a' and 'b'", "'a', 'b' and 'c'", "'a', ... 'h' and 3 more".
  std::string Listed() const {
    const int shown = std::min<int>(static_cast<int>(names.size()), kMaxNamed);
    const int more = static_cast<int>(names.size()) - shown;
    std::string text;
    for (int i = 0; i < shown; ++i) {
      if (i > 0) text += (i == shown - 1 && more == 0) ? " and " : ", ";
      text += "'" + names[i] + "'";
    }
    if (more > 0) text += " and " + std::to_string(more) + " more";
    return text;
  }
};

std::string LeftOutLine(const LeftOut& missing, const LeftOut& invalid) {
  std::string line = std::string(kLogPrefix) + "left out ";
  if (!missing.names.empty()) line += missing.Listed() + " (not in the font)";
  if (!missing.names.empty() && !invalid.names.empty()) line += "; ";
  if (!invalid.names.empty()) line += invalid.Listed() + " (not valid UTF-8)";
  return line;
}

// The bytes before the terminator, at most kMaxTextBytes of them; none for null.
std::size_t BoundedLength(const char* text) {
  std::size_t length = 0;
  while (text != nullptr && length < kMaxTextBytes && text[length] != '\0') ++length;
  return length;
}

void UseClassicRamp(CharacterList* list) {
  list->count = static_cast<int>(sizeof kClassicRamp - 1);
  std::copy(kClassicRamp, kClassicRamp + list->count, list->codes.begin());
  list->fellBack = true;
}

}  // namespace

CharacterList ParseCharacters(const char* text) {
  CharacterList list;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const std::size_t length = BoundedLength(text);
  const bool cut = length == kMaxTextBytes;
  LeftOut missing, invalid;
  int usable = 0;
  for (std::size_t at = 0; at < length;) {
    const Step step = DecodeOne(bytes + at, length - at);
    if (step.endsEarly && cut) break;  // the reading stopped inside it: not the author's fault
    if (!step.valid) {
      invalid.Add(NameOfBytes(bytes + at, step.length));
    } else if (Has(step.codePoint)) {
      if (usable < kMaxCharacters) list.codes[usable] = static_cast<std::uint8_t>(step.codePoint);
      ++usable;
    } else {
      missing.Add(NameOfCharacter(bytes + at, step));
    }
    at += step.length;
  }
  list.count = std::min(usable, kMaxCharacters);

  if (cut) {
    list.logLines.push_back(std::string(kLogPrefix) + "read only the first " +
                            std::to_string(kMaxTextBytes) + " bytes of the text");
  }
  if (!missing.names.empty() || !invalid.names.empty()) {
    list.logLines.push_back(LeftOutLine(missing, invalid));
  }
  if (usable > kMaxCharacters) {
    list.logLines.push_back(std::string(kLogPrefix) + "kept the first " +
                            std::to_string(kMaxCharacters) + " of " + std::to_string(usable) +
                            " characters");
  }
  if (usable == 0) {
    UseClassicRamp(&list);
    const char* why = text == nullptr ? "there is no text"
                      : length == 0   ? "the text is empty"
                                      : "none of the text is in the font";
    list.logLines.push_back(std::string(kLogPrefix) + why + "; drawing the Classic ramp");
  }
  return list;
}

}  // namespace glyphfont
