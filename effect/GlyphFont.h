// A 5x7 bitmap font of the printable ASCII characters (codes 32..126), drawn for this project, and
// the Dense ramp ordered by the ink each glyph covers as measured from these bitmaps. Plain data
// and functions, no GL: the module builds its glyph atlas from kRowBits.
#pragma once

#include <cstdint>
#include <vector>

namespace glyphfont {

constexpr int kColumns = 5;
constexpr int kRows = 7;
constexpr std::uint32_t kFirstCode = 32;  // ' '
constexpr std::uint32_t kLastCode = 126;  // '~'
constexpr int kGlyphCount = 95;
static_assert(kGlyphCount == static_cast<int>(kLastCode - kFirstCode + 1), "one glyph per code");

// Row r (0 = top) of the glyph of code kFirstCode + g: bit (kColumns - 1 - column) is set where
// column `column` (0 = left) has ink, so binary literals read as the picture. Capitals and digits
// stand on row 6; lower case has its x-height in rows 2..6 and descenders ending on row 6 too.
extern const std::uint8_t kRowBits[kGlyphCount][kRows];

// Whether the font has a glyph for the code point (kFirstCode..kLastCode).
bool Has(std::uint32_t codePoint);

// The lit pixels of that glyph; 0 for a code point the font does not have.
int Ink(std::uint32_t codePoint);

// The Dense ramp: printable characters with strictly increasing ink, least first, starting with
// ' ', one per distinct ink level (at least 16). Built once from kRowBits on first use.
const std::vector<char>& DenseRamp();

}  // namespace glyphfont
