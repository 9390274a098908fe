// The display's rules: modes, colours, the print position and how text
// scrolls. Text mode keeps characters; the graphics modes keep pixels, and a
// cell remembers the character printed into it until its pixels change. At the
// end, the screen as colour numbers: what a window or a screen dump shows.
#include "machine/screen.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "machine/fatal.hpp"
#include "machine/plane_bits.hpp"

namespace vorn {

namespace {

constexpr int kWindowRows = 24;  // rows 1 to 24 scroll; row 25 stays put

[[noreturn]] void illegal_function_call() { throw Fatal("Illegal function call"); }

}  // namespace

Screen::Screen() : pixels_(std::size_t(kMaxWidth) * kHeight, 0) {}

std::uint64_t Screen::Serial::next() {
  static std::atomic<std::uint64_t> made{0};
  return ++made;
}

void Screen::set_screen_mode(int mode) {
  if (mode != 0 && mode != 2 && mode != 7 && mode != 8) illegal_function_call();
  if (mode == mode_) return;
  // Text mode keeps the width of the mode before it: 40 after mode 7 (or a
  // 40-column text mode), 80 otherwise.
  const int columns = mode == 7 ? 40 : mode == 0 ? (columns_ == 40 ? 40 : 80) : 80;
  enter_mode(mode, columns);
}

void Screen::restore_start_mode() {
  if (mode_ == 0 && columns_ == 80) return;
  enter_mode(0, 80);
}

void Screen::enter_mode(int mode, int columns) {
  mode_ = mode;
  columns_ = columns;
  fg_ = mode == 0 ? 7 : 15;
  bg_ = 0;
  cells_.fill(Cell{});
  std::fill(pixels_.begin(), pixels_.end(), std::uint8_t{0});
  row_ = column_ = 1;
  touch();
  if (on_mode) on_mode(mode);
}

void Screen::clear_screen() {
  if (mode_ == 0) {
    cells_.fill(blank_cell());
  } else {
    cells_.fill(Cell{});
    std::fill(pixels_.begin(), pixels_.end(), std::uint8_t{0});
  }
  row_ = column_ = 1;
  touch();
}

void Screen::set_color(int fg) {
  check_foreground(fg);
  fg_ = fg;
}

void Screen::set_color(int fg, int bg) {
  check_foreground(fg);
  // In the graphics modes a background would recolour colour 0; the game
  // never asks for it there, so the range is checked and black stays black.
  if (bg < 0 || bg > 15) illegal_function_call();
  fg_ = fg;
  bg_ = bg;
}

void Screen::check_foreground(int fg) const {
  if (fg < 0 || fg > (mode_ == 0 ? 31 : 15)) illegal_function_call();
}

void Screen::locate(int row, int column) {
  if (row < 1 || row > kRows || column < 1 || column > columns_) illegal_function_call();
  row_ = row;
  column_ = column;
}

void Screen::print_text(std::string_view text, bool end_line) {
  // A text that does not fit in what is left of the row starts on the next
  // row, unless it could not fit anywhere better (the cursor is in column 1).
  const int room = std::max(0, columns_ - column_ + 1);
  if (!text.empty() && text.size() > std::size_t(room) && column_ != 1) line_end();
  for (unsigned char c : text) {
    switch (c) {
      case 7:
        if (on_beep) on_beep();
        break;
      case 9:
        do put_glyph(' ');
        while ((column_ - 1) % 8 != 0);
        break;
      case 10:
      case 13:
        line_end();
        break;
      case 11:
        row_ = column_ = 1;
        break;
      case 12:
        clear_screen();
        break;
      case 28:
        if (column_ < columns_) ++column_;
        break;
      case 29:
        if (column_ > 1) --column_;
        break;
      case 30:
        if (row_ > 1) --row_;
        break;
      case 31:
        if (row_ < kRows) ++row_;
        break;
      default:
        put_glyph(c);
    }
  }
  if (end_line) line_end();
}

void Screen::print_number(int value, bool end_line) {
  const long v = value;
  std::string text = v < 0 ? "-" : " ";
  text += std::to_string(v < 0 ? -v : v);
  text += ' ';
  print_text(text, end_line);
}

void Screen::move_to_column(int n) {
  if (n < 1 || n > columns_) illegal_function_call();
  if (column_ > n) line_end();
  while (column_ < n) put_glyph(' ');
}

void Screen::touch_rows(int first, int end) {
  ++version_;
  std::fill(row_versions_.begin() + first, row_versions_.begin() + end, version_);
}

void Screen::set_pixel(int x, int y, std::uint8_t colour) {
  std::uint8_t& p = pixels_[std::size_t(y) * kMaxWidth + x];
  if (p == colour) return;
  p = colour;
  cells_[std::size_t(y / 8) * kMaxColumns + x / 8].printed = false;
  touch_rows(y, y + 1);
}

namespace {

// A cell's row of pixels compared at once where it is whole, as most are.
bool same_pixels(const std::uint8_t* a, const std::uint8_t* b, std::size_t len) {
  if (len == 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    return x == y;
  }
  for (std::size_t i = 0; i < len; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

void Screen::write_pixels(int x, int y, const std::uint8_t* colours, int n) {
  std::uint8_t* p = &pixels_[std::size_t(y) * kMaxWidth];
  // Much of what is drawn is already there (a floor tile over the floor).
  if (std::memcmp(p + x, colours, std::size_t(n)) == 0) return;
  Cell* row_cells = &cells_[std::size_t(y / 8) * kMaxColumns];
  bool changed = false;
  // Cell by cell: a cell whose pixels all stay keeps its character. The
  // cells between the ends are whole.
  auto put = [&](int from, std::size_t len) {
    const std::uint8_t* src = colours + (from - x);
    if (same_pixels(p + from, src, len)) return;
    std::copy_n(src, len, p + from);
    row_cells[from / 8].printed = false;
    changed = true;
  };
  int from = x;
  const int end = x + n;
  if (from % 8 != 0) {
    const int to = std::min(end, (from / 8 + 1) * 8);
    put(from, std::size_t(to - from));
    from = to;
  }
  for (; from + 8 <= end; from += 8) put(from, 8);
  if (from < end) put(from, std::size_t(end - from));
  if (changed) touch_rows(y, y + 1);
}

bool Screen::any_blink() const {
  if (mode_ != 0) return false;
  return std::any_of(cells_.begin(), cells_.end(), [](const Cell& c) { return c.blink; });
}

std::uint8_t Screen::ink() const {
  // Mode 2 has two colours: any colour but black shows white.
  if (mode_ == 2) return fg_ ? 15 : 0;
  return std::uint8_t(fg_ & 15);
}

Cell Screen::blank_cell() const {
  return Cell{' ', std::uint8_t(fg_ & 15), std::uint8_t(bg_ & 7), fg_ > 15, false};
}

void Screen::line_end() {
  column_ = 1;
  if (row_ < kWindowRows) {
    ++row_;
    return;
  }
  // On row 24 the window scrolls under the cursor; from row 25 the cursor
  // comes back into the window, which scrolls the same way.
  scroll_window();
  row_ = kWindowRows;
}

void Screen::put_glyph(std::uint8_t ch) {
  if (column_ > columns_) line_end();
  Cell& cell = cells_[std::size_t(row_ - 1) * kMaxColumns + (column_ - 1)];
  if (mode_ == 0) {
    cell = Cell{ch, std::uint8_t(fg_ & 15), std::uint8_t(bg_ & 7), fg_ > 15, true};
  } else {
    // The glyph repaints its whole cell: ink on colour 0.
    const std::uint8_t c = ink();
    const auto& rows = kGlyphs[ch];
    std::uint8_t* p = &pixels_[std::size_t(row_ - 1) * 8 * kMaxWidth + std::size_t(column_ - 1) * 8];
    for (int y = 0; y < 8; ++y, p += kMaxWidth) store_eight(p, kSpread[rows[y]] * c);
    cell = Cell{ch, c, 0, false, true};
  }
  ++column_;
  touch_rows((row_ - 1) * 8, row_ * 8);
}

void Screen::scroll_window() {
  const std::size_t row_cells = kMaxColumns;
  std::copy(cells_.begin() + row_cells, cells_.begin() + kWindowRows * row_cells, cells_.begin());
  const Cell blank = mode_ == 0 ? blank_cell() : Cell{};
  std::fill(cells_.begin() + (kWindowRows - 1) * row_cells, cells_.begin() + kWindowRows * row_cells, blank);
  if (mode_ != 0) {
    const std::size_t line = std::size_t(8) * kMaxWidth;
    std::memmove(pixels_.data(), pixels_.data() + line, (kWindowRows - 1) * line);
    std::memset(pixels_.data() + (kWindowRows - 1) * line, 0, line);
  }
  touch_rows(0, kWindowRows * 8);
}

// The screen as colour numbers: what a window or a screen dump shows.
const std::array<Rgb, 16> kPalette = {{{0, 0, 0}, {0, 0, 170}, {0, 170, 0}, {0, 170, 170},
                                       {170, 0, 0}, {170, 0, 170}, {170, 85, 0}, {170, 170, 170},
                                       {85, 85, 85}, {85, 85, 255}, {85, 255, 85}, {85, 255, 255},
                                       {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}}};

void render_indexed_row(const Screen& s, bool blink_on, int y, std::uint8_t* out) {
  const int width = s.pixel_width();
  if (s.graphics()) {
    // Mode 2 has two colours: whatever is not black shows white.
    if (s.mode() == 2) {
      const std::uint8_t* row = s.pixel_row(y);
      for (int x = 0; x < width; ++x) out[x] = row[x] ? 15 : 0;
    } else {
      std::copy_n(s.pixel_row(y), width, out);
    }
    return;
  }
  const int r = y / 8 + 1, line = y % 8;
  for (int c = 1; c <= s.columns(); ++c) {
    const Cell& cell = s.cell(r, c);
    const bool hidden = cell.blink && !blink_on;
    const unsigned bits = hidden ? 0u : kGlyphs[cell.ch][std::size_t(line)];
    std::uint8_t* p = out + (c - 1) * 8;
    for (int x = 0; x < 8; ++x) p[x] = (bits & (0x80u >> x)) ? cell.fg : cell.bg;
  }
}

void render_indexed(const Screen& s, bool blink_on, std::vector<std::uint8_t>& out) {
  const int width = s.pixel_width();
  out.resize(std::size_t(width) * Screen::kHeight);
  for (int y = 0; y < Screen::kHeight; ++y) render_indexed_row(s, blink_on, y, out.data() + std::size_t(y) * width);
}

}  // namespace vorn
