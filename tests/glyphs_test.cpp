#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

#include "machine/screen.hpp"

using namespace vorn;

namespace {

using Glyph = std::array<std::uint8_t, 8>;

bool ink(int code, int x, int y) { return kGlyphs[code][y] & (0x80 >> x); }

int ink_in_row(int code, int y) {
  int n = 0;
  for (int x = 0; x < 8; ++x) n += ink(code, x, y);
  return n;
}

int ink_in_column(int code, int x) {
  int n = 0;
  for (int y = 0; y < 8; ++y) n += ink(code, x, y);
  return n;
}

// The column of a glyph as a byte, row 0 in bit 7, like a row.
std::uint8_t column_bits(int code, int x) {
  std::uint8_t bits = 0;
  for (int y = 0; y < 8; ++y)
    if (ink(code, x, y)) bits |= std::uint8_t(0x80 >> y);
  return bits;
}

std::string picture(int code) {
  std::string s = "\n";
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) s += ink(code, x, y) ? '#' : '.';
    s += '\n';
  }
  return s;
}

TEST(Glyphs, OnlyTheBlanksAreBlank) {
  for (int code = 0; code < 256; ++code) {
    const bool blank = code == 0 || code == 32 || code == 255;
    int total = 0;
    for (int y = 0; y < 8; ++y) total += ink_in_row(code, y);
    EXPECT_EQ(total == 0, blank) << "code " << code;
  }
}

TEST(Glyphs, NoTwoCodesLookAlike) {
  std::map<Glyph, int> seen;
  for (int code = 1; code < 255; ++code) {
    const auto [it, fresh] = seen.emplace(kGlyphs[code], code);
    EXPECT_TRUE(fresh) << "codes " << it->second << " and " << code << " share a glyph";
  }
}

// Capitals and digits stand on rows 0-6, small letters on rows 2-6, and only
// the descenders go down into row 7; no letter touches column 7.
TEST(Glyphs, LettersShareOneBaseline) {
  auto rows_used = [](int code) {
    int top = -1, bottom = -1;
    for (int y = 0; y < 8; ++y)
      if (ink_in_row(code, y)) {
        if (top < 0) top = y;
        bottom = y;
      }
    return std::pair{top, bottom};
  };
  for (int code = 'A'; code <= 'Z'; ++code) EXPECT_EQ(rows_used(code), std::pair(0, 6)) << char(code) << picture(code);
  for (int code = '0'; code <= '9'; ++code) EXPECT_EQ(rows_used(code), std::pair(0, 6)) << char(code) << picture(code);
  for (char c : std::string("acemnorsuvwxz")) EXPECT_EQ(rows_used(c), std::pair(2, 6)) << c << picture(c);
  for (char c : std::string("gpqy")) EXPECT_EQ(rows_used(c), std::pair(2, 7)) << c << picture(c);
  for (int code = 'a'; code <= 'z'; ++code) {
    const bool descender = std::string("gjpqy").find(char(code)) != std::string::npos;
    EXPECT_EQ(ink_in_row(code, 7) > 0, descender) << char(code) << picture(code);
  }
  for (int code = 'A'; code <= 'z'; ++code)
    if (std::isalpha(code)) {
      EXPECT_EQ(ink_in_column(code, 7), 0) << char(code) << picture(code);
    }
}

// Each box-drawing glyph by the lines that leave it: 0 none, 1 single, 2 double.
struct Arms {
  int code, up, down, left, right;
};
constexpr Arms kBoxes[] = {
    {179, 1, 1, 0, 0}, {180, 1, 1, 1, 0}, {181, 1, 1, 2, 0}, {182, 2, 2, 1, 0}, {183, 0, 2, 1, 0},
    {184, 0, 1, 2, 0}, {185, 2, 2, 2, 0}, {186, 2, 2, 0, 0}, {187, 0, 2, 2, 0}, {188, 2, 0, 2, 0},
    {189, 2, 0, 1, 0}, {190, 1, 0, 2, 0}, {191, 0, 1, 1, 0}, {192, 1, 0, 0, 1}, {193, 1, 0, 1, 1},
    {194, 0, 1, 1, 1}, {195, 1, 1, 0, 1}, {196, 0, 0, 1, 1}, {197, 1, 1, 1, 1}, {198, 1, 1, 0, 2},
    {199, 2, 2, 0, 1}, {200, 2, 0, 0, 2}, {201, 0, 2, 0, 2}, {202, 2, 0, 2, 2}, {203, 0, 2, 2, 2},
    {204, 2, 2, 0, 2}, {205, 0, 0, 2, 2}, {206, 2, 2, 2, 2}, {207, 1, 0, 2, 2}, {208, 2, 0, 1, 1},
    {209, 0, 1, 2, 2}, {210, 0, 2, 1, 1}, {211, 2, 0, 0, 1}, {212, 1, 0, 0, 2}, {213, 0, 1, 0, 2},
    {214, 0, 2, 0, 1}, {215, 2, 2, 1, 1}, {216, 1, 1, 2, 2}, {217, 1, 0, 1, 0}, {218, 0, 1, 0, 1},
};

// What a line of each kind leaves on the edge it crosses: the same pixels on
// every glyph, so any two neighbours join without a step or a gap.
constexpr std::uint8_t kVerticalEdge[] = {0x00, 0x18, 0x66};    // columns 3-4; 1-2 and 5-6
constexpr std::uint8_t kHorizontalEdge[] = {0x00, 0x10, 0x28};  // row 3; rows 2 and 4

TEST(Glyphs, BoxLinesMeetTheEdgesAtTheSamePlaces) {
  for (const Arms& b : kBoxes) {
    SCOPED_TRACE(picture(b.code));
    EXPECT_EQ(kGlyphs[b.code][0], kVerticalEdge[b.up]) << "top edge of " << b.code;
    EXPECT_EQ(kGlyphs[b.code][7], kVerticalEdge[b.down]) << "bottom edge of " << b.code;
    EXPECT_EQ(column_bits(b.code, 0), kHorizontalEdge[b.left]) << "left edge of " << b.code;
    EXPECT_EQ(column_bits(b.code, 7), kHorizontalEdge[b.right]) << "right edge of " << b.code;
  }
}

TEST(Glyphs, StraightLinesRunUnbroken) {
  for (int y = 0; y < 8; ++y) {
    EXPECT_EQ(kGlyphs[179][y], 0x18) << "│ row " << y;
    EXPECT_EQ(kGlyphs[186][y], 0x66) << "║ row " << y;
    EXPECT_EQ(kGlyphs[196][y], y == 3 ? 0xff : 0x00) << "─ row " << y;
    EXPECT_EQ(kGlyphs[205][y], y == 2 || y == 4 ? 0xff : 0x00) << "═ row " << y;
  }
}

TEST(Glyphs, BlocksFillTheirPartOfTheCell) {
  for (int y = 0; y < 8; ++y) {
    EXPECT_EQ(kGlyphs[219][y], 0xff) << "█ row " << y;
    EXPECT_EQ(kGlyphs[220][y], y >= 4 ? 0xff : 0x00) << "▄ row " << y;
    EXPECT_EQ(kGlyphs[221][y], 0xf0) << "▌ row " << y;
    EXPECT_EQ(kGlyphs[222][y], 0x0f) << "▐ row " << y;
    EXPECT_EQ(kGlyphs[223][y], y < 4 ? 0xff : 0x00) << "▀ row " << y;
  }
}

// A shade repeats within the cell, so a run of shaded cells shows one even
// pattern with no seam; the three shades grow darker in quarters.
TEST(Glyphs, ShadesTileWithoutSeams) {
  for (int y = 0; y < 8; ++y) EXPECT_EQ(kGlyphs[177][y], y % 2 ? 0x55 : 0xaa) << "▒ row " << y;
  const int quarters[] = {1, 2, 3};
  for (int i = 0; i < 3; ++i) {
    const int code = 176 + i;
    SCOPED_TRACE(picture(code));
    int total = 0;
    for (int y = 0; y < 8; ++y) {
      const std::uint8_t row = kGlyphs[code][y];
      EXPECT_EQ(row, std::uint8_t(row << 4 | row >> 4)) << "row " << y << " repeats every four pixels";
      EXPECT_EQ(row, kGlyphs[code][(y + 2) % 8]) << "row " << y << " repeats every two rows";
      total += ink_in_row(code, y);
    }
    EXPECT_EQ(total, 16 * quarters[i]);
  }
}

// Arrows and triangles by their broad end, judged one line in from each end
// of the ink: an arrow is broad at its head, a triangle at its base.
TEST(Glyphs, ArrowsAndTrianglesPointTheirWay) {
  enum Side { kTop, kBottom, kLeft, kRight };
  struct Case {
    int code;
    Side broad;
  };
  const Case cases[] = {
      {24, kTop},  {25, kBottom}, {26, kRight},  {27, kLeft},  // ↑ ↓ → ←
      {16, kLeft}, {17, kRight},  {30, kBottom}, {31, kTop},   // ► ◄ ▲ ▼
  };
  for (const Case& c : cases) {
    const bool by_rows = c.broad == kTop || c.broad == kBottom;
    auto line = [&](int i) { return by_rows ? ink_in_row(c.code, i) : ink_in_column(c.code, i); };
    int first = 0, last = 7;
    while (first < 7 && line(first) == 0) ++first;
    while (last > 0 && line(last) == 0) --last;
    ASSERT_GT(last - first, 2) << "code " << c.code;
    const bool broad_first = line(first + 1) > line(last - 1);
    const bool broad_last = line(last - 1) > line(first + 1);
    EXPECT_EQ(broad_first, c.broad == kTop || c.broad == kLeft) << "code " << c.code << picture(c.code);
    EXPECT_EQ(broad_last, c.broad == kBottom || c.broad == kRight) << "code " << c.code << picture(c.code);
  }
}

// Accents sit above the letter with a blank row between, and grave and acute
// lean their own ways: "à" must not read as "á" nor as a blot.
TEST(Glyphs, AccentsStandClearAndLeanTheirWay) {
  enum Lean { kNone, kGrave, kAcute };
  struct Case {
    int code;
    Lean lean;
  };
  const Case cases[] = {
      {133, kGrave}, {138, kGrave}, {141, kGrave}, {149, kGrave}, {151, kGrave},  // à è ì ò ù
      {160, kAcute}, {130, kAcute}, {161, kAcute}, {162, kAcute}, {163, kAcute},  // á é í ó ú
      {131, kNone},  {136, kNone},  {140, kNone},  {147, kNone},  {150, kNone},   // â ê î ô û
      {132, kNone},  {137, kNone},  {139, kNone},  {148, kNone},  {129, kNone},   // ä ë ï ö ü
      {164, kNone},                                                                 // ñ
  };
  auto leftmost = [](int code, int y) {
    for (int x = 0; x < 8; ++x)
      if (ink(code, x, y)) return x;
    return 8;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(picture(c.code));
    EXPECT_GT(ink_in_row(c.code, 0), 0) << "accent on top of " << c.code;
    EXPECT_TRUE(ink_in_row(c.code, 1) == 0 || ink_in_row(c.code, 2) == 0) << "gap under the accent of " << c.code;
    EXPECT_GT(ink_in_row(c.code, 6), 0) << "letter of " << c.code << " on the baseline";
    EXPECT_EQ(ink_in_row(c.code, 7), 0);
    if (c.lean == kGrave) {
      EXPECT_LT(leftmost(c.code, 0), leftmost(c.code, 1)) << "grave of " << c.code;
    } else if (c.lean == kAcute) {
      EXPECT_GT(leftmost(c.code, 0), leftmost(c.code, 1)) << "acute of " << c.code;
    }
  }
}

TEST(Glyphs, DegreeSignSitsHigh) {
  for (int y = 0; y < 8; ++y) EXPECT_EQ(ink_in_row(248, y) > 0, y < 3) << picture(248);
  EXPECT_FALSE(ink(248, 3, 1)) << "the ring is open in the middle" << picture(248);
}

}  // namespace
