// The 5x7 glyph font: every printable ASCII character present, inside its cell, distinct and on
// one baseline; the shapes the edge lines rely on; and the Dense ramp measured from the bitmaps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "effect/GlyphFont.h"

namespace {

using glyphfont::kColumns;
using glyphfont::kFirstCode;
using glyphfont::kGlyphCount;
using glyphfont::kRows;

const std::uint8_t* Rows(char c) {
  return glyphfont::kRowBits[static_cast<std::uint32_t>(c) - kFirstCode];
}

bool RowHasInk(char c, int row) {
  return Rows(c)[row] != 0;
}

TEST(GlyphFont, EveryPrintableCharacterHasItsOwnGlyphInsideTheCell) {
  std::set<std::string> bitmaps;
  for (int g = 0; g < kGlyphCount; ++g) {
    const std::uint32_t code = kFirstCode + g;
    EXPECT_TRUE(glyphfont::Has(code)) << code;
    for (int row = 0; row < kRows; ++row) {
      EXPECT_EQ(glyphfont::kRowBits[g][row] >> kColumns, 0) << "'" << char(code) << "' row " << row;
    }
    if (code == ' ') {
      EXPECT_EQ(glyphfont::Ink(code), 0);
    } else {
      EXPECT_GT(glyphfont::Ink(code), 0) << "'" << char(code) << "' is empty";
    }
    const std::string bitmap(reinterpret_cast<const char*>(glyphfont::kRowBits[g]), kRows);
    EXPECT_TRUE(bitmaps.insert(bitmap).second) << "'" << char(code) << "' repeats a glyph";
  }
  for (std::uint32_t absent : {0u, 9u, 10u, 31u, 127u, 0xE9u, 0x2588u, 0x10041u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(glyphfont::Has(absent)) << absent;
    EXPECT_EQ(glyphfont::Ink(absent), 0) << absent;
  }
}

// Capitals, digits and lower case share the bottom row as their baseline; capitals and digits
// reach the top row; lower case without ascenders starts at row 2, descenders included.
TEST(GlyphFont, LettersAndDigitsShareOneBaseline) {
  const std::string fullHeight = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789bdhkl";
  const std::string xHeight = "acegmnopqrsuvwxyz";
  for (char c : fullHeight) {
    EXPECT_TRUE(RowHasInk(c, 0) && RowHasInk(c, kRows - 1)) << "'" << c << "'";
  }
  for (char c : xHeight) {
    EXPECT_FALSE(RowHasInk(c, 0) || RowHasInk(c, 1)) << "'" << c << "' above the x-height";
    EXPECT_TRUE(RowHasInk(c, 2) && RowHasInk(c, kRows - 1)) << "'" << c << "'";
  }
}

// The column of the ink in a row, for rows of one pixel; -1 otherwise.
int SingleColumn(std::uint8_t bits) {
  for (int column = 0; column < kColumns; ++column) {
    if (bits == (1u << (kColumns - 1 - column))) return column;
  }
  return -1;
}

TEST(GlyphFont, LineAndDotShapes) {
  // '|': one pixel in the same column on every row.
  for (int row = 0; row < kRows; ++row) EXPECT_EQ(SingleColumn(Rows('|')[row]), kColumns / 2);
  // '-' and '_': one full-width row, '-' in the middle and '_' at the bottom.
  for (int row = 0; row < kRows; ++row) {
    EXPECT_EQ(Rows('-')[row], row == kRows / 2 ? 0b11111 : 0) << row;
    EXPECT_EQ(Rows('_')[row], row == kRows - 1 ? 0b11111 : 0) << row;
  }
  // '/' rises to the right and '\' falls: one pixel a row, the column moving one a row.
  int lit = 0, lastColumn = -1;
  for (int row = 0; row < kRows; ++row) {
    if (Rows('\\')[row] == 0) continue;
    const int column = SingleColumn(Rows('\\')[row]);
    EXPECT_EQ(column, lastColumn + 1) << row;
    EXPECT_EQ(SingleColumn(Rows('/')[row]), kColumns - 1 - column) << row;
    lastColumn = column;
    ++lit;
  }
  EXPECT_EQ(lit, kColumns);
  EXPECT_EQ(glyphfont::Ink('/'), kColumns);
  // '.': a small dot on the baseline.
  EXPECT_LE(glyphfont::Ink('.'), 4);
  EXPECT_TRUE(RowHasInk('.', kRows - 1));
  for (int row = 0; row < kRows - 2; ++row) EXPECT_FALSE(RowHasInk('.', row)) << row;
}

// The distance of a glyph's centre of ink from the cell's centre, in pixels.
double OffCentre(char c) {
  double x = 0, y = 0;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      if (!((Rows(c)[row] >> (kColumns - 1 - column)) & 1)) continue;
      x += column - (kColumns - 1) / 2.0;
      y += row - (kRows - 1) / 2.0;
    }
  }
  const int ink = glyphfont::Ink(c);
  return ink == 0 ? 0 : std::hypot(x / ink, y / ink);
}

TEST(GlyphFont, DenseRampHasOneCharacterForEachInkLevelOfTheFont) {
  std::set<int> inkLevels;
  for (int g = 0; g < kGlyphCount; ++g) inkLevels.insert(glyphfont::Ink(kFirstCode + g));
  const std::vector<char>& ramp = glyphfont::DenseRamp();
  ASSERT_GE(ramp.size(), 16u);
  EXPECT_EQ(ramp.size(), inkLevels.size());
  EXPECT_EQ(ramp.front(), ' ');
  for (std::size_t i = 0; i < ramp.size(); ++i) {
    EXPECT_TRUE(glyphfont::Has(static_cast<unsigned char>(ramp[i]))) << i;
    if (i > 0) {
      EXPECT_LT(glyphfont::Ink(ramp[i - 1]), glyphfont::Ink(ramp[i])) << ramp[i];
    }
  }
  // Among glyphs of equal ink the ramp takes one whose ink is centred in the cell as well as
  // any: never '_' or '^' where '-' has the same ink in the middle.
  for (char c : ramp) {
    for (int g = 0; g < kGlyphCount; ++g) {
      if (glyphfont::Ink(kFirstCode + g) != glyphfont::Ink(c)) continue;
      EXPECT_LE(OffCentre(c), OffCentre(static_cast<char>(kFirstCode + g)))
          << "'" << c << "' is taken over '" << static_cast<char>(kFirstCode + g) << "'";
    }
  }
}

}  // namespace
