// The screen as colour numbers: what a window or a screen dump shows.
#include "platform/screen.hpp"

namespace vorn {

// Indexed by colour number, 0 to 15. Entries 8 to 15 are entries 0 to 7 with 85 added to each
// component, except 14, whose middle component is 255 and not 170.
const std::array<Rgb, 16> kPalette = {{{0, 0, 0}, {0, 0, 170}, {0, 170, 0}, {0, 170, 170},
                                       {170, 0, 0}, {170, 0, 170}, {170, 85, 0}, {170, 170, 170},
                                       {85, 85, 85}, {85, 85, 255}, {85, 255, 85}, {85, 255, 255},
                                       {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}}};

void render_indexed(const Screen& s, bool blink_on, std::vector<std::uint8_t>& out) {
  const int width = s.pixel_width();
  out.resize(std::size_t(width) * Screen::kHeight);
  if (s.graphics()) {
    // Mode 2 has two colours: whatever is not black shows white.
    const bool mono = s.mode() == 2;
    for (int y = 0; y < Screen::kHeight; ++y) {
      std::uint8_t* row = out.data() + std::size_t(y) * width;
      for (int x = 0; x < width; ++x) {
        const std::uint8_t p = s.pixel(x, y);
        row[x] = mono ? (p ? 15 : 0) : p;
      }
    }
    return;
  }
  for (int r = 1; r <= Screen::kRows; ++r) {
    for (int c = 1; c <= s.columns(); ++c) {
      const Cell& cell = s.cell(r, c);
      // In the off phase a blinking cell gets no glyph bits, so all 64 of its pixels take the
      // background colour.
      const bool hidden = cell.blink && !blink_on;
      const auto& glyph = kGlyphs[cell.ch];
      for (int y = 0; y < 8; ++y) {
        // Rows and columns count from 1 and a cell is 8 by 8 pixels: row 2, column 3 starts at
        // offset 8 * width + 16.
        std::uint8_t* p = out.data() + std::size_t((r - 1) * 8 + y) * width + (c - 1) * 8;
        const unsigned bits = hidden ? 0u : glyph[y];
        // The high bit is the leftmost pixel: 0x81 lights pixels 0 and 7.
        for (int x = 0; x < 8; ++x) p[x] = (bits & (0x80u >> x)) ? cell.fg : cell.bg;
      }
    }
  }
}

}  // namespace vorn
