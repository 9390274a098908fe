// Placeholder: the print rules land with the display work.
#include "platform/screen.hpp"

namespace vorn {

Screen::Screen() : pixels_(kMaxWidth * kHeight, 0) {}
// Only mode 7 has 40 columns. on_mode runs last, so a callback that looks at the screen finds the
// new mode and width.
void Screen::set_screen_mode(int mode) { mode_ = mode; columns_ = mode == 7 ? 40 : 80; if (on_mode) on_mode(mode); }
void Screen::clear_screen() { cells_.fill(Cell{}); touch(); }
void Screen::set_color(int fg) { fg_ = fg; }
// Sets both colours; the one-argument form leaves the background as it was.
void Screen::set_color(int fg, int bg) { fg_ = fg; bg_ = bg; }
void Screen::locate(int row, int column) { row_ = row; column_ = column; }
// Each byte is one character code; reading it as unsigned keeps codes from 128 up positive.
void Screen::print_text(std::string_view text, bool) {
  for (unsigned char c : text) put_glyph(c);
}
void Screen::print_number(int, bool) {}
void Screen::move_to_column(int n) { column_ = n; }
// Rows lie kMaxWidth apart in every mode, so x and y must be inside that buffer.
void Screen::set_pixel(int x, int y, std::uint8_t c) { pixels_[y * kMaxWidth + x] = c; touch(); }
bool Screen::any_blink() const { return false; }
void Screen::line_end() {}
// Cells lie kMaxColumns apart even in 40 columns, and the cursor counts from 1: row 2, column 3 is
// index kMaxColumns + 2. Past the last column nothing is stored, but column_ still advances.
void Screen::put_glyph(std::uint8_t ch) {
  if (column_ <= columns_) cells_[(row_ - 1) * kMaxColumns + column_ - 1] = Cell{ch, std::uint8_t(fg_), std::uint8_t(bg_), false, true};
  ++column_;
  touch();
}
void Screen::scroll_window() {}

const std::array<Rgb, 16> kPalette = {{{0, 0, 0}, {0, 0, 170}, {0, 170, 0}, {0, 170, 170},
                                       {170, 0, 0}, {170, 0, 170}, {170, 85, 0}, {170, 170, 170},
                                       {85, 85, 85}, {85, 85, 255}, {85, 255, 85}, {85, 255, 255},
                                       {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}}};

void render_indexed(const Screen& s, bool, std::vector<std::uint8_t>& out) {
  out.assign(std::size_t(s.pixel_width()) * Screen::kHeight, 0);
}

}  // namespace vorn
