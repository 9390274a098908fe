/*
 * Drives the Screen class through its public calls and reads back cells, cursor, pixels and
 * version counters to pin down its printing, mode, colour and scrolling rules. Most tests start
 * from a fresh screen, choose a mode, place the cursor and print, so the order of those calls
 * matters: a change of mode clears the picture and puts cursor and colours back. Rows and columns
 * count from 1, pixels from 0, with eight pixels to a cell each way. The last tests check what a
 * host relies on for drawing: the indexed picture, the version of each pixel row and the serial of
 * each screen.
 */
#include <gtest/gtest.h>

#include <string>

#include "machine/fatal.hpp"
#include "machine/screen.hpp"

using namespace vorn;

namespace {

// Reads the stored character codes, not the pixels; cleared cells come back as spaces, so the
// result is as long as the screen is wide.
std::string row_text(const Screen& s, int row) {
  std::string t;
  for (int c = 1; c <= s.columns(); ++c) t += char(s.cell(row, c).ch);
  return t;
}

// The text begins with 'A', which lets a test find where printing started. After 26 letters it
// repeats, so a long text has further 'A's.
std::string letters(int n) {
  std::string t;
  for (int i = 0; i < n; ++i) t += char('A' + i % 26);
  return t;
}

// Passes only when f throws Fatal with exactly this message. A call that returns normally is
// recorded as a failure without ending the test.
void expect_illegal(const std::function<void()>& f) {
  try {
    f();
    ADD_FAILURE() << "no fatal error";
  } catch (const Fatal& e) {
    EXPECT_EQ(e.message, "Illegal function call");
  }
}

// The pixels of the cell at (row, column) are exactly the glyph in ink on colour 0.
void expect_glyph_cell(const Screen& s, int row, int column, std::uint8_t ch, std::uint8_t ink) {
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // The top bit of a glyph byte is the leftmost pixel: x = 0 tests 0x80, x = 7 tests 0x01.
      const bool on = kGlyphs[ch][y] & (0x80 >> x);
      // The cell at row 2, column 3 starts at pixel (16, 8). A failed ASSERT leaves only this
      // helper; the calling test goes on.
      ASSERT_EQ(s.pixel((column - 1) * 8 + x, (row - 1) * 8 + y), on ? ink : 0) << "pixel " << x << "," << y;
    }
}

}  // namespace

struct PrintCase {
  const char* what;
  int mode, row, column, length;
  bool line_end;
  int first_row, first_column;  // where the text's first character is in the end
  // The end column can be one more than the width, 41 or 81, when the text fills the last column
  // and no line end follows.
  int end_row, end_column;      // the cursor afterwards
  bool scrolled;
};

// GoogleTest finds this overload through the type's namespace and shows the description in place
// of the raw bytes of the struct.
void PrintTo(const PrintCase& p, std::ostream* os) { *os << p.what; }

class PrintRules : public ::testing::TestWithParam<PrintCase> {};

TEST_P(PrintRules, CursorFitAndScroll) {
  const PrintCase& p = GetParam();
  Screen s;
  s.set_screen_mode(p.mode);
  // The mark goes on row 2 rather than row 1 so that one scroll moves it to row 1, where it can
  // still be read, instead of off the screen.
  s.locate(2, 1);
  s.print_text("MARK", false);
  s.locate(p.row, p.column);
  s.print_text(letters(p.length), p.line_end);
  EXPECT_EQ(s.cell(p.first_row, p.first_column).ch, 'A');
  EXPECT_EQ(s.row(), p.end_row);
  EXPECT_EQ(s.column(), p.end_column);
  EXPECT_EQ(row_text(s, p.scrolled ? 1 : 2).substr(0, 4), "MARK");
}

// A text fits when column + length - 1 is at most the width. From column 71, ten letters end at
// column 80 and stay; from column 75 they would end at 84, so they start on row 21. In 40 columns,
// 35 + 7 - 1 = 41 is one too many. A text starting in column 1 is split instead: of 100 letters,
// 80 fill row 20 and 20 go on row 21, leaving the cursor in column 21.
INSTANTIATE_TEST_SUITE_P(
    Screen, PrintRules,
    ::testing::Values(
        PrintCase{"last column of row 25 neither wraps nor scrolls", 7, 25, 1, 40, false, 25, 1, 25, 41, false},
        PrintCase{"status line on row 23 ends on row 24", 8, 23, 1, 80, true, 23, 1, 24, 1, false},
        PrintCase{"line end on row 24 scrolls", 0, 24, 1, 5, true, 23, 1, 24, 1, true},
        PrintCase{"line end on row 25 scrolls and comes back to row 24", 0, 25, 1, 5, true, 25, 1, 24, 1, true},
        PrintCase{"text that does not fit starts on the next row", 0, 20, 75, 10, false, 21, 1, 21, 11, false},
        PrintCase{"text that just fits stays", 0, 20, 71, 10, false, 20, 71, 20, 81, false},
        PrintCase{"from column 1 a long text runs on", 0, 20, 1, 100, false, 20, 1, 21, 21, false},
        PrintCase{"40 columns: the fit test uses the width", 7, 10, 35, 7, false, 11, 1, 11, 8, false},
        PrintCase{"text that does not fit on row 24 scrolls first", 0, 24, 78, 5, false, 24, 1, 24, 6, true}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Screen, RowTwentyFiveStaysWhenTheWindowScrolls) {
  Screen s;
  s.locate(1, 1);
  s.print_text("top", false);
  s.locate(24, 1);
  s.print_text("row24", false);
  s.locate(25, 1);
  s.print_text("bottom", false);
  s.locate(24, 10);
  // An empty text with a line end still scrolls from row 24: rows 1 to 24 move up one, "top" is
  // lost, and row 25 takes no part.
  s.print_text("", true);
  EXPECT_EQ(row_text(s, 25).substr(0, 6), "bottom");
  EXPECT_EQ(row_text(s, 23).substr(0, 5), "row24");
  EXPECT_EQ(row_text(s, 24), std::string(80, ' '));
  EXPECT_EQ(row_text(s, 1).substr(0, 3), "   ");
}

TEST(Screen, PastTheEndOfARow) {
  Screen s;
  // Two letters from column 79 just fit, so the cursor waits in column 81 and the move to row 6 is
  // put off until something more is printed.
  s.locate(5, 79);
  s.print_text("ab", false);
  EXPECT_EQ(s.column(), 81);
  s.print_text("", false);  // an empty text moves nothing
  EXPECT_EQ(s.row(), 5);
  EXPECT_EQ(s.column(), 81);
  s.print_text("c", false);  // the next glyph goes to the next row
  EXPECT_EQ(s.cell(6, 1).ch, 'c');
  s.locate(7, 80);
  s.print_text("x", true);  // the line end after the last column gives no blank row
  EXPECT_EQ(s.row(), 8);
  EXPECT_EQ(s.column(), 1);
}

TEST(Screen, NumberForm) {
  const std::pair<int, std::string> cases[] = {
      {0, " 0 "}, {5, " 5 "}, {140, " 140 "}, {-1, "-1 "}, {-12, "-12 "}, {32767, " 32767 "}, {-32768, "-32768 "}};
  for (const auto& [value, text] : cases) {
    Screen s;
    s.locate(3, 1);
    s.print_number(value, false);
    // Comparing one character more than the expected text shows that a single blank follows the
    // number and nothing else.
    EXPECT_EQ(row_text(s, 3).substr(0, text.size() + 1), text + " ") << value;
    EXPECT_EQ(s.column(), int(text.size()) + 1) << value;
  }
  // The fit test takes the trailing blank into account.
  Screen s;
  // " 140 " takes five columns and would end at 81, so it moves to row 4, where its leading blank
  // puts the '1' in column 2. Without the trailing blank it would end at 80 and stay.
  s.locate(3, 77);
  s.print_number(140, false);
  EXPECT_EQ(s.cell(4, 2).ch, '1');
}

TEST(Screen, ControlCodesAndGlyphCodes) {
  Screen s;
  s.set_screen_mode(7);
  s.locate(4, 10);
  s.print_text("\x1a", false);  // code 26 is the right arrow, not a control
  EXPECT_EQ(s.cell(4, 10).ch, 26);
  EXPECT_EQ(s.row(), 4);
  EXPECT_EQ(s.column(), 11);
  // The length is given because the text holds a zero byte, at which a plain C string would end.
  // Each of the five codes takes one column, from 11 to 16.
  s.print_text(std::string("\x11\x18\x19\x00\x1b", 5), false);
  EXPECT_EQ(s.column(), 16);

  s.locate(5, 3);
  s.print_text("a\tb", false);  // the tab stops at columns 9, 17, ...
  EXPECT_EQ(s.cell(5, 9).ch, 'b');
  // A tab pressed on a stop goes on to the next one, here from 9 to 17.
  s.locate(5, 9);
  s.print_text("\t", false);
  EXPECT_EQ(s.column(), 17);

  int beeps = 0;
  s.on_beep = [&] { ++beeps; };
  s.locate(6, 5);
  s.print_text("\a", false);
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(s.column(), 5);

  s.print_text("\x1c\x1c\x1f\x1d", false);  // right, right, down, left
  EXPECT_EQ(s.row(), 7);
  EXPECT_EQ(s.column(), 6);
  s.print_text("\x1e", false);
  EXPECT_EQ(s.row(), 6);

  // The 'x' lands on row 6; the carriage return then moves to column 1 of the next row, not of the
  // same one.
  s.print_text("x\ry", false);
  EXPECT_EQ(s.cell(7, 1).ch, 'y');
  s.print_text("\ny", false);
  EXPECT_EQ(s.cell(8, 1).ch, 'y');
  s.print_text("\vz", false);
  EXPECT_EQ(s.cell(1, 1).ch, 'z');
  s.print_text("\f", false);
  EXPECT_EQ(s.cell(1, 1).ch, ' ');
  // A cleared cell reads as a blank but does not count as printed, which sets it apart from a
  // space that was printed.
  EXPECT_FALSE(s.cell(1, 1).printed);
  EXPECT_EQ(s.column(), 1);
}

TEST(Screen, ModesAndWidths) {
  struct Case {
    std::vector<int> modes;
    int columns;
  };
  // Text mode takes over the width of the mode before it: 7 leaves 40 columns, 2 and 8 leave 80.
  // In {7, 0, 8, 0} the visit to mode 8 brings the 80 columns back.
  const Case cases[] = {
      {{}, 80},      {{7}, 40},        {{7, 0}, 40},       {{8, 0}, 80},       {{2, 0}, 80},
      {{7, 2, 0}, 80}, {{7, 0, 0}, 40}, {{7, 0, 8, 0}, 80}, {{7, 8}, 80}};
  for (const Case& c : cases) {
    Screen s;
    for (int m : c.modes) s.set_screen_mode(m);
    EXPECT_EQ(s.columns(), c.columns) << ::testing::PrintToString(c.modes);
    EXPECT_EQ(s.pixel_width(), c.columns * 8);
  }
  for (int bad : {-1, 1, 3, 9, 13}) expect_illegal([&] { Screen().set_screen_mode(bad); });
}

TEST(Screen, SameModeChangesNothingAnotherClears) {
  Screen s;
  std::vector<int> logged;
  s.on_mode = [&](int m) { logged.push_back(m); };
  s.set_screen_mode(7);
  s.set_color(4);
  s.locate(3, 3);
  s.print_text("hi", false);
  const auto v = s.version();
  s.set_screen_mode(7);
  EXPECT_EQ(s.version(), v);
  EXPECT_EQ(s.cell(3, 3).ch, 'h');
  EXPECT_EQ(s.foreground(), 4);
  EXPECT_EQ(s.column(), 5);

  s.set_screen_mode(8);
  EXPECT_GT(s.version(), v);
  EXPECT_EQ(s.cell(3, 3).ch, ' ');
  EXPECT_FALSE(s.cell(3, 3).printed);
  // Pixel (17, 17) lies in the cell at row 3, column 3, where the 'h' was.
  EXPECT_EQ(s.pixel(17, 17), 0);
  EXPECT_EQ(s.foreground(), 15);
  EXPECT_EQ(s.row(), 1);
  EXPECT_EQ(s.column(), 1);
  s.set_screen_mode(0);
  EXPECT_EQ(s.foreground(), 7);
  EXPECT_EQ(s.background(), 0);
  // The repeated request for mode 7 is not reported; the callback runs only for real changes.
  EXPECT_EQ(logged, (std::vector<int>{7, 8, 0}));
}

TEST(Screen, TextColours) {
  Screen s;
  s.set_color(1, 15);
  s.print_text("a", false);
  EXPECT_EQ(s.cell(1, 1).fg, 1);
  EXPECT_EQ(s.cell(1, 1).bg, 7);  // only the low three bits of the background show
  EXPECT_FALSE(s.cell(1, 1).blink);
  // In text mode 16 is added to a colour to make it blink: 26 is colour 10, blinking.
  s.set_color(26);  // one argument: the background stays
  s.print_text("b", false);
  EXPECT_EQ(s.cell(1, 2).fg, 10);
  EXPECT_TRUE(s.cell(1, 2).blink);
  EXPECT_EQ(s.cell(1, 2).bg, 7);
  EXPECT_TRUE(s.any_blink());
  s.set_color(15, 4);
  s.clear_screen();  // a cleared cell takes the current colours
  EXPECT_EQ(s.cell(25, 80).bg, 4);
  EXPECT_EQ(s.cell(25, 80).fg, 15);
  EXPECT_FALSE(s.any_blink());

  // 31 and 15 are the largest values text mode accepts. They also give the colours that the
  // refused calls below must leave alone.
  s.set_color(31, 15);
  expect_illegal([&] { s.set_color(32); });
  expect_illegal([&] { s.set_color(-1); });
  expect_illegal([&] { s.set_color(7, 16); });
  EXPECT_EQ(s.foreground(), 31);  // a refused colour leaves the colours as they were
  s.set_screen_mode(8);
  s.set_color(15);
  expect_illegal([&] { s.set_color(16); });
}

TEST(Screen, LocateRanges) {
  Screen s;
  s.set_screen_mode(7);
  s.locate(25, 40);
  EXPECT_EQ(s.column(), 40);
  expect_illegal([&] { s.locate(1, 41); });
  expect_illegal([&] { s.locate(0, 1); });
  expect_illegal([&] { s.locate(26, 1); });
  expect_illegal([&] { s.locate(1, 0); });
  s.set_screen_mode(8);
  s.locate(1, 80);
  EXPECT_EQ(s.column(), 80);
}

TEST(Screen, GlyphRepaintsItsWholeCellOverAPicture) {
  Screen s;
  s.set_screen_mode(8);
  // The block covers columns 3 to 5 of rows 2 and 3, so there is picture to the right of the two
  // glyphs and below them.
  for (int y = 8; y < 24; ++y)
    for (int x = 16; x < 40; ++x) s.set_pixel(x, y, 5);
  s.set_color(14);
  s.locate(2, 3);
  s.print_text("A\xdb", false);
  expect_glyph_cell(s, 2, 3, 'A', 14);
  expect_glyph_cell(s, 2, 4, 0xdb, 14);
  EXPECT_EQ(s.pixel(39, 8), 5);  // the next cell keeps the picture
  EXPECT_EQ(s.pixel(16, 16), 5);
  EXPECT_TRUE(s.cell(2, 3).printed);
  EXPECT_EQ(s.cell(2, 3).fg, 14);

  // The cell keeps its character until a pixel of it really changes.
  const std::uint8_t here = s.pixel(17, 9);
  const auto v = s.version();
  s.set_pixel(17, 9, here);
  EXPECT_TRUE(s.cell(2, 3).printed);
  EXPECT_EQ(s.version(), v);
  // The new value is chosen to differ from the present one, since a write of the same value would
  // leave the cell printed.
  s.set_pixel(17, 9, here == 3 ? 4 : 3);
  EXPECT_FALSE(s.cell(2, 3).printed);
  EXPECT_TRUE(s.cell(2, 4).printed);
  EXPECT_GT(s.version(), v);
}

TEST(Screen, TwoColourModeShowsWhite) {
  Screen s;
  s.set_screen_mode(2);
  s.set_color(3);
  s.print_text("\xdb", false);
  expect_glyph_cell(s, 1, 1, 0xdb, 15);
}

TEST(Screen, GraphicsScrollMovesPixelsAndCells) {
  Screen s;
  s.set_screen_mode(7);
  s.locate(24, 1);
  s.print_text("Q", false);
  // Row 24 covers pixel rows 184 to 191, so this point moves up eight to 182. Row 25 begins at 192
  // and stays.
  s.set_pixel(100, 190, 9);  // row 24
  s.set_pixel(100, 199, 6);  // row 25
  s.print_text("", true);
  EXPECT_EQ(s.cell(23, 1).ch, 'Q');
  EXPECT_TRUE(s.cell(23, 1).printed);
  expect_glyph_cell(s, 23, 1, 'Q', 15);
  EXPECT_EQ(s.pixel(100, 182), 9);
  for (int y = 184; y < 192; ++y) EXPECT_EQ(s.pixel(100, y), 0);
  EXPECT_EQ(s.pixel(100, 199), 6);
  EXPECT_FALSE(s.cell(24, 1).printed);
}

TEST(Screen, MoveToColumn) {
  Screen s;
  s.locate(3, 5);
  s.print_text("xxxxxxxx", false);
  s.locate(3, 5);
  // Moving right overwrites columns 5 to 9 with blanks; the 'x' in column 10 itself is left.
  s.move_to_column(10);
  EXPECT_EQ(row_text(s, 3).substr(4, 6), "     x");
  EXPECT_EQ(s.column(), 10);
  s.move_to_column(10);
  EXPECT_EQ(s.row(), 3);
  s.locate(3, 12);
  s.move_to_column(10);  // already past it: the next row
  EXPECT_EQ(s.row(), 4);
  EXPECT_EQ(s.column(), 10);
  expect_illegal([&] { s.move_to_column(0); });
  expect_illegal([&] { s.move_to_column(81); });
}

TEST(Screen, RestoreStartMode) {
  Screen s;
  s.print_text("goodbye", false);
  // A screen still in 80-column text mode is already in its start mode, so restoring must keep
  // both the text and the version.
  const auto v = s.version();
  s.restore_start_mode();
  EXPECT_EQ(s.version(), v);
  EXPECT_EQ(s.cell(1, 1).ch, 'g');

  // The list {7, 0} ends in mode 0 but with 40 columns, so looking at the mode number alone would
  // not be enough to restore the width.
  for (const std::vector<int>& modes : {std::vector<int>{7}, {7, 0}, {8}, {2}}) {
    Screen t;
    for (int m : modes) t.set_screen_mode(m);
    t.locate(3, 3);
    t.print_text("x", false);
    t.restore_start_mode();
    EXPECT_EQ(t.mode(), 0);
    EXPECT_EQ(t.columns(), 80);
    EXPECT_EQ(t.cell(3, 3).ch, ' ');
    EXPECT_EQ(t.foreground(), 7);
    EXPECT_EQ(t.row(), 1);
  }
}

TEST(Render, TextModeGlyphsAndBlinking) {
  Screen s;
  s.set_screen_mode(7);
  s.set_screen_mode(0);  // 40-column text
  s.set_color(26, 1);
  s.print_text("\xdb", false);
  std::vector<std::uint8_t> on, off;
  render_indexed(s, true, on);
  // In the dark phase of the blink the whole cell shows its background, colour 1.
  render_indexed(s, false, off);
  ASSERT_EQ(on.size(), 320u * 200u);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool lit = kGlyphs[0xdb][y] & (0x80 >> x);
      EXPECT_EQ(on[y * 320 + x], lit ? 10 : 1);
      EXPECT_EQ(off[y * 320 + x], 1);
    }
  // This pixel belongs to the last cell, which was cleared by the mode change before set_color, so
  // it keeps background 0.
  EXPECT_EQ(on[199 * 320 + 319], 0);  // a blank in the start colours
}

TEST(Render, GraphicsPixels) {
  Screen s;
  s.set_screen_mode(8);
  s.set_pixel(639, 199, 12);
  std::vector<std::uint8_t> out;
  render_indexed(s, true, out);
  ASSERT_EQ(out.size(), 640u * 200u);
  EXPECT_EQ(out.back(), 12);
  s.set_screen_mode(7);
  s.set_pixel(319, 0, 3);
  // The same vector is used again on purpose: it must shrink from 128000 to 64000 entries when the
  // screen gets narrower.
  render_indexed(s, false, out);
  ASSERT_EQ(out.size(), 320u * 200u);
  EXPECT_EQ(out[319], 3);
}

// A host that keeps what it showed redraws the rows changed since its look:
// the pixel row a picture's line touched, a text row's eight, the window's
// rows when it scrolls, everything when the mode changes; a write of what
// is already there changes nothing.
TEST(Screen, RowsChangedSince) {
  Screen s;
  s.set_screen_mode(8);
  // Collects the pixel rows whose version is greater than the one noted earlier, as a host would
  // after its last look.
  const auto changed_since = [&](std::uint64_t seen) {
    std::vector<int> rows;
    for (int y = 0; y < Screen::kHeight; ++y)
      if (s.row_version(y) > seen) rows.push_back(y);
    return rows;
  };
  const auto range = [](int first, int end) {
    std::vector<int> rows;
    for (int y = first; y < end; ++y) rows.push_back(y);
    return rows;
  };
  std::uint64_t seen = s.version();
  const std::uint8_t line[3] = {4, 4, 4};
  s.write_pixels(100, 57, line, 3);
  s.set_pixel(5, 199, 2);
  EXPECT_EQ(changed_since(seen), (std::vector<int>{57, 199}));

  seen = s.version();
  s.write_pixels(100, 57, line, 3);
  s.set_pixel(5, 199, 2);
  EXPECT_EQ(s.version(), seen);
  EXPECT_TRUE(changed_since(seen).empty());

  s.locate(3, 10);
  s.print_text("A", false);
  EXPECT_EQ(changed_since(seen), range(16, 24));

  seen = s.version();
  s.locate(24, 1);
  s.print_text("", true);
  // Every row of the window counts as changed, blank ones too, while the pixel rows of row 25,
  // from 192 on, do not.
  EXPECT_EQ(changed_since(seen), range(0, 192));

  seen = s.version();
  s.set_screen_mode(0);
  EXPECT_EQ(changed_since(seen), range(0, 200));
}

// A screen is told from every other, a copy among them, whatever its version.
TEST(Screen, EachScreenItsOwnSerial) {
  Screen a, b;
  EXPECT_NE(a.serial(), b.serial());
  Screen c = a;
  EXPECT_NE(c.serial(), a.serial());
  const std::uint64_t before = b.serial();
  // Assignment replaces the contents, so b gets a fresh serial: neither its old one nor that of a,
  // whose version numbers it could otherwise be confused with.
  b = a;
  EXPECT_NE(b.serial(), before);
  EXPECT_NE(b.serial(), a.serial());
}
