/*
 * Holds a 5x7 bitmap font, one binary row per line of a glyph, for a run of consecutive character
 * codes, and measures how much ink each glyph has. Has decides which code points the font covers,
 * and Ink and DenseRamp both count ink through IsInk, which reads the table. DenseRamp sorts every
 * glyph by ink, breaks ties by Unevenness and then by code, and keeps one glyph per ink count; it
 * builds that list once and hands out the same one afterwards. Glyph g of the table is the
 * character kFirstCode + g, so the table must stay in code order with no gaps.
 */
#include "effect/GlyphFont.h"

#include <algorithm>
#include <tuple>

namespace glyphfont {

// Each glyph is seven rows, top first; a 1 is ink. Capitals, digits and most punctuation stand on
// the bottom row; lower case is five rows high, and g j p q y hold their descenders within the
// seven rows by keeping their bowls in rows 2..4.
// clang-format off
const std::uint8_t kRowBits[kGlyphCount][kRows] = {
    {0b00000,  // ' '
     0b00000,
     0b00000,
     0b00000,
     0b00000,
     0b00000,
     0b00000},
    {0b00100,  // '!'
     0b00100,
     0b00100,
     0b00100,
     0b00100,
     0b00000,
     0b00100},
    {0b01010,  // '"'
     0b01010,
     0b01010,
     0b00000,
     0b00000,
     0b00000,
     0b00000},
    {0b01010,  // '#'
     0b01010,
     0b11111,
     0b01010,
     0b11111,
     0b01010,
     0b01010},
    {0b00100,  // '$'
     0b01111,
     0b10100,
     0b01110,
     0b00101,
     0b11110,
     0b00100},
    {0b11000,  // '%'
     0b11001,
     0b00010,
     0b00100,
     0b01000,
     0b10011,
     0b00011},
    {0b01100,  // '&'
     0b10010,
     0b10100,
     0b01000,
     0b10101,
     0b10010,
     0b01101},
    {0b00100,  // '\''
     0b00100,
     0b01000,
     0b00000,
     0b00000,
     0b00000,
     0b00000},
    {0b00010,  // '('
     0b00100,
     0b01000,
     0b01000,
     0b01000,
     0b00100,
     0b00010},
    {0b01000,  // ')'
     0b00100,
     0b00010,
     0b00010,
     0b00010,
     0b00100,
     0b01000},
    {0b00000,  // '*'
     0b00100,
     0b10101,
     0b01110,
     0b10101,
     0b00100,
     0b00000},
    {0b00000,  // '+'
     0b00100,
     0b00100,
     0b11111,
     0b00100,
     0b00100,
     0b00000},
    {0b00000,  // ','
     0b00000,
     0b00000,
     0b00000,
     0b01100,
     0b00100,
     0b01000},
    {0b00000,  // '-'
     0b00000,
     0b00000,
     0b11111,
     0b00000,
     0b00000,
     0b00000},
    {0b00000,  // '.'
     0b00000,
     0b00000,
     0b00000,
     0b00000,
     0b01100,
     0b01100},
    {0b00000,  // '/'
     0b00001,
     0b00010,
     0b00100,
     0b01000,
     0b10000,
     0b00000},
    {0b01110,  // '0'
     0b10001,
     0b10011,
     0b10101,
     0b11001,
     0b10001,
     0b01110},
    {0b00100,  // '1'
     0b01100,
     0b00100,
     0b00100,
     0b00100,
     0b00100,
     0b01110},
    {0b01110,  // '2'
     0b10001,
     0b00001,
     0b00010,
     0b00100,
     0b01000,
     0b11111},
    {0b11111,  // '3'
     0b00010,
     0b00100,
     0b00010,
     0b00001,
     0b10001,
     0b01110},
    {0b00010,  // '4'
     0b00110,
     0b01010,
     0b10010,
     0b11111,
     0b00010,
     0b00010},
    {0b11111,  // '5'
     0b10000,
     0b11110,
     0b00001,
     0b00001,
     0b10001,
     0b01110},
    {0b00110,  // '6'
     0b01000,
     0b10000,
     0b11110,
     0b10001,
     0b10001,
     0b01110},
    {0b11111,  // '7'
     0b00001,
     0b00010,
     0b00100,
     0b01000,
     0b01000,
     0b01000},
    {0b01110,  // '8'
     0b10001,
     0b10001,
     0b01110,
     0b10001,
     0b10001,
     0b01110},
    {0b01110,  // '9'
     0b10001,
     0b10001,
     0b01111,
     0b00001,
     0b00010,
     0b01100},
    {0b00000,  // ':'
     0b01100,
     0b01100,
     0b00000,
     0b01100,
     0b01100,
     0b00000},
    {0b00000,  // ';'
     0b01100,
     0b01100,
     0b00000,
     0b01100,
     0b00100,
     0b01000},
    {0b00010,  // '<'
     0b00100,
     0b01000,
     0b10000,
     0b01000,
     0b00100,
     0b00010},
    {0b00000,  // '='
     0b00000,
     0b11111,
     0b00000,
     0b11111,
     0b00000,
     0b00000},
    {0b01000,  // '>'
     0b00100,
     0b00010,
     0b00001,
     0b00010,
     0b00100,
     0b01000},
    {0b01110,  // '?'
     0b10001,
     0b00001,
     0b00010,
     0b00100,
     0b00000,
     0b00100},
    {0b01110,  // '@'
     0b10001,
     0b00001,
     0b01101,
     0b10101,
     0b10101,
     0b01110},
    {0b01110,  // 'A'
     0b10001,
     0b10001,
     0b11111,
     0b10001,
     0b10001,
     0b10001},
    {0b11110,  // 'B'
     0b10001,
     0b10001,
     0b11110,
     0b10001,
     0b10001,
     0b11110},
    {0b01110,  // 'C'
     0b10001,
     0b10000,
     0b10000,
     0b10000,
     0b10001,
     0b01110},
    {0b11100,  // 'D'
     0b10010,
     0b10001,
     0b10001,
     0b10001,
     0b10010,
     0b11100},
    {0b11111,  // 'E'
     0b10000,
     0b10000,
     0b11110,
     0b10000,
     0b10000,
     0b11111},
    {0b11111,  // 'F'
     0b10000,
     0b10000,
     0b11110,
     0b10000,
     0b10000,
     0b10000},
    {0b01110,  // 'G'
     0b10001,
     0b10000,
     0b10111,
     0b10001,
     0b10001,
     0b01111},
    {0b10001,  // 'H'
     0b10001,
     0b10001,
     0b11111,
     0b10001,
     0b10001,
     0b10001},
    {0b01110,  // 'I'
     0b00100,
     0b00100,
     0b00100,
     0b00100,
     0b00100,
     0b01110},
    {0b00111,  // 'J'
     0b00010,
     0b00010,
     0b00010,
     0b00010,
     0b10010,
     0b01100},
    {0b10001,  // 'K'
     0b10010,
     0b10100,
     0b11000,
     0b10100,
     0b10010,
     0b10001},
    {0b10000,  // 'L'
     0b10000,
     0b10000,
     0b10000,
     0b10000,
     0b10000,
     0b11111},
    {0b10001,  // 'M'
     0b11011,
     0b10101,
     0b10101,
     0b10001,
     0b10001,
     0b10001},
    {0b10001,  // 'N'
     0b10001,
     0b11001,
     0b10101,
     0b10011,
     0b10001,
     0b10001},
    {0b01110,  // 'O'
     0b10001,
     0b10001,
     0b10001,
     0b10001,
     0b10001,
     0b01110},
    {0b11110,  // 'P'
     0b10001,
     0b10001,
     0b11110,
     0b10000,
     0b10000,
     0b10000},
    {0b01110,  // 'Q'
     0b10001,
     0b10001,
     0b10001,
     0b10101,
     0b10010,
     0b01101},
    {0b11110,  // 'R'
     0b10001,
     0b10001,
     0b11110,
     0b10100,
     0b10010,
     0b10001},
    {0b01111,  // 'S'
     0b10000,
     0b10000,
     0b01110,
     0b00001,
     0b00001,
     0b11110},
    {0b11111,  // 'T'
     0b00100,
     0b00100,
     0b00100,
     0b00100,
     0b00100,
     0b00100},
    {0b10001,  // 'U'
     0b10001,
     0b10001,
     0b10001,
     0b10001,
     0b10001,
     0b01110},
    {0b10001,  // 'V'
     0b10001,
     0b10001,
     0b10001,
     0b10001,
     0b01010,
     0b00100},
    {0b10001,  // 'W'
     0b10001,
     0b10001,
     0b10101,
     0b10101,
     0b10101,
     0b01010},
    {0b10001,  // 'X'
     0b10001,
     0b01010,
     0b00100,
     0b01010,
     0b10001,
     0b10001},
    {0b10001,  // 'Y'
     0b10001,
     0b10001,
     0b01010,
     0b00100,
     0b00100,
     0b00100},
    {0b11111,  // 'Z'
     0b00001,
     0b00010,
     0b00100,
     0b01000,
     0b10000,
     0b11111},
    {0b01110,  // '['
     0b01000,
     0b01000,
     0b01000,
     0b01000,
     0b01000,
     0b01110},
    {0b00000,  // '\\'
     0b10000,
     0b01000,
     0b00100,
     0b00010,
     0b00001,
     0b00000},
    {0b01110,  // ']'
     0b00010,
     0b00010,
     0b00010,
     0b00010,
     0b00010,
     0b01110},
    {0b00100,  // '^'
     0b01010,
     0b10001,
     0b00000,
     0b00000,
     0b00000,
     0b00000},
    {0b00000,  // '_'
     0b00000,
     0b00000,
     0b00000,
     0b00000,
     0b00000,
     0b11111},
    {0b01000,  // '`'
     0b00100,
     0b00010,
     0b00000,
     0b00000,
     0b00000,
     0b00000},
    {0b00000,  // 'a'
     0b00000,
     0b01110,
     0b00001,
     0b01111,
     0b10001,
     0b01111},
    {0b10000,  // 'b'
     0b10000,
     0b10110,
     0b11001,
     0b10001,
     0b10001,
     0b11110},
    {0b00000,  // 'c'
     0b00000,
     0b01110,
     0b10000,
     0b10000,
     0b10001,
     0b01110},
    {0b00001,  // 'd'
     0b00001,
     0b01101,
     0b10011,
     0b10001,
     0b10001,
     0b01111},
    {0b00000,  // 'e'
     0b00000,
     0b01110,
     0b10001,
     0b11111,
     0b10000,
     0b01110},
    {0b00110,  // 'f'
     0b01001,
     0b01000,
     0b11100,
     0b01000,
     0b01000,
     0b01000},
    {0b00000,  // 'g'
     0b00000,
     0b01111,
     0b10001,
     0b01111,
     0b00001,
     0b01110},
    {0b10000,  // 'h'
     0b10000,
     0b10110,
     0b11001,
     0b10001,
     0b10001,
     0b10001},
    {0b00100,  // 'i'
     0b00000,
     0b01100,
     0b00100,
     0b00100,
     0b00100,
     0b01110},
    {0b00010,  // 'j'
     0b00000,
     0b00110,
     0b00010,
     0b00010,
     0b10010,
     0b01100},
    {0b10000,  // 'k'
     0b10000,
     0b10010,
     0b10100,
     0b11000,
     0b10100,
     0b10010},
    {0b01100,  // 'l'
     0b00100,
     0b00100,
     0b00100,
     0b00100,
     0b00100,
     0b01110},
    {0b00000,  // 'm'
     0b00000,
     0b11010,
     0b10101,
     0b10101,
     0b10001,
     0b10001},
    {0b00000,  // 'n'
     0b00000,
     0b10110,
     0b11001,
     0b10001,
     0b10001,
     0b10001},
    {0b00000,  // 'o'
     0b00000,
     0b01110,
     0b10001,
     0b10001,
     0b10001,
     0b01110},
    {0b00000,  // 'p'
     0b00000,
     0b11110,
     0b10001,
     0b11110,
     0b10000,
     0b10000},
    {0b00000,  // 'q'
     0b00000,
     0b01111,
     0b10001,
     0b01111,
     0b00001,
     0b00001},
    {0b00000,  // 'r'
     0b00000,
     0b10110,
     0b11001,
     0b10000,
     0b10000,
     0b10000},
    {0b00000,  // 's'
     0b00000,
     0b01110,
     0b10000,
     0b01110,
     0b00001,
     0b11110},
    {0b01000,  // 't'
     0b01000,
     0b11100,
     0b01000,
     0b01000,
     0b01001,
     0b00110},
    {0b00000,  // 'u'
     0b00000,
     0b10001,
     0b10001,
     0b10001,
     0b10011,
     0b01101},
    {0b00000,  // 'v'
     0b00000,
     0b10001,
     0b10001,
     0b10001,
     0b01010,
     0b00100},
    {0b00000,  // 'w'
     0b00000,
     0b10001,
     0b10001,
     0b10101,
     0b10101,
     0b01010},
    {0b00000,  // 'x'
     0b00000,
     0b10001,
     0b01010,
     0b00100,
     0b01010,
     0b10001},
    {0b00000,  // 'y'
     0b00000,
     0b10001,
     0b10001,
     0b01111,
     0b00001,
     0b01110},
    {0b00000,  // 'z'
     0b00000,
     0b11111,
     0b00010,
     0b00100,
     0b01000,
     0b11111},
    {0b00010,  // '{'
     0b00100,
     0b00100,
     0b01000,
     0b00100,
     0b00100,
     0b00010},
    {0b00100,  // '|'
     0b00100,
     0b00100,
     0b00100,
     0b00100,
     0b00100,
     0b00100},
    {0b01000,  // '}'
     0b00100,
     0b00100,
     0b00010,
     0b00100,
     0b00100,
     0b01000},
    {0b00000,  // '~'
     0b00000,
     0b01000,
     0b10101,
     0b00010,
     0b00000,
     0b00000},
};
// clang-format on

bool Has(std::uint32_t codePoint) {
  // Only a range check: every code point in the range is taken to have a row of kRowBits at
  // codePoint - kFirstCode, which is the index Ink uses.
  return codePoint >= kFirstCode && codePoint <= kLastCode;
}

namespace {

// Bit kColumns - 1 - column holds the column, so the leftmost binary digit in the table is column
// 0. Row 0 is the top row as the table is written, unlike the bottom-first rows of the classic
// GLSL glyphs. The glyph, row and column are not checked and must lie inside the table.
bool IsInk(int glyph, int row, int column) {
  return (kRowBits[glyph][row] >> (kColumns - 1 - column)) & 1u;
}

// Counts the ink pixels of one glyph: for example 5 for '-' (one full row) and 4 for '.' (a
// two-by-two block).
int GlyphInk(int glyph) {
  int ink = 0;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) ink += IsInk(glyph, row, column);
  }
  return ink;
}

// How far a glyph's ink sits from an even grey, for glyphs of equal ink (smaller is more even):
// first the squared distance of its centre of ink from the cell's centre (in half pixels, times
// the ink), then the sum of the squared ink counts of its rows and columns, which is least when
// the ink is spread over as many rows and columns as it can be.
std::tuple<int, int> Unevenness(int glyph) {
  // The ink per row and per column feeds the spread, and the sums of the ink pixels' row and
  // column indices feed the centre of ink.
  int rowInk[kRows] = {};
  int columnInk[kColumns] = {};
  int ink = 0, rowSum = 0, columnSum = 0;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      if (!IsInk(glyph, row, column)) continue;
      ++rowInk[row], ++columnInk[column], ++ink;
      rowSum += row, columnSum += column;
    }
  }
  // Twice the offset of the ink's centre (columnSum / ink) from the cell's centre ((kColumns - 1)
  // / 2), times the ink, which keeps the arithmetic in integers. For '.', with ink 4 in columns 1
  // and 2 and rows 5 and 6: dx = 12 - 16 = -4 and dy = 44 - 24 = 20, so the first value is 16 +
  // 400 = 416.
  const int dx = 2 * columnSum - ink * (kColumns - 1);
  const int dy = 2 * rowSum - ink * (kRows - 1);
  int spread = 0;
  // For '.' the two rows and two columns each hold 2 ink, so the spread is 4 + 4 + 4 + 4 = 16. For
  // '-' it is 25 from its one row plus 1 from each of its five columns, which makes 30.
  for (int count : rowInk) spread += count * count;
  for (int count : columnInk) spread += count * count;
  return {dx * dx + dy * dy, spread};
}

// The ramp holds one glyph per distinct ink count, in rising ink. With this table its first entry
// is ' ', the only glyph without ink.
std::vector<char> BuildDenseRamp() {
  std::vector<int> glyphs(kGlyphCount);
  for (int g = 0; g < kGlyphCount; ++g) glyphs[g] = g;
  // Least ink first; among equal ink the most even glyph first, then the lowest code.
  std::sort(glyphs.begin(), glyphs.end(), [](int a, int b) {
    // Tuples compare element by element, and Unevenness's own pair nests inside, so the order is
    // ink, then centre distance, then spread, then code. Ending on the code makes the order total,
    // so the ramp does not depend on how std::sort handles ties. Both glyphs' ink and unevenness
    // are counted again on every comparison.
    return std::make_tuple(GlyphInk(a), Unevenness(a), a) <
           std::make_tuple(GlyphInk(b), Unevenness(b), b);
  });
  std::vector<char> ramp;
  // -1 matches no glyph's ink, so the first glyph in sorted order is always kept.
  int lastInk = -1;
  for (int g : glyphs) {
    // After the sort, glyphs of equal ink sit together with the chosen one first, so each later
    // glyph with that count is skipped.
    if (GlyphInk(g) == lastInk) continue;
    lastInk = GlyphInk(g);
    ramp.push_back(static_cast<char>(kFirstCode + g));
  }
  return ramp;
}

}  // namespace

// Gives zero both for ' ' and for any code point outside the font, so a caller that must tell them
// apart checks Has first.
int Ink(std::uint32_t codePoint) {
  return Has(codePoint) ? GlyphInk(static_cast<int>(codePoint - kFirstCode)) : 0;
}

const std::vector<char>& DenseRamp() {
  // Built on the first call only: a function-local static is initialised once even when threads
  // reach it together. Every later call returns the same vector, which lives until the program
  // ends.
  static const std::vector<char> ramp = BuildDenseRamp();
  return ramp;
}

}  // namespace glyphfont
