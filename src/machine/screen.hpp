// The display of the PC: four modes, 25 text rows, the print rules, and the
// pixels of the graphics modes. Plain state; the hosts show it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace vorn {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  bool blink = false;
  // Graphics modes: false once a picture, a line or a clear changed a pixel
  // of the cell after its character was printed (or if none ever was).
  bool printed = false;
};

class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kMaxColumns = 80;
  static constexpr int kMaxWidth = 640;
  static constexpr int kHeight = 200;

  Screen();

  // What the game does with the display. Bad arguments throw Fatal("Illegal function call").
  void set_screen_mode(int mode);
  void clear_screen();
  void set_color(int fg);
  void set_color(int fg, int bg);
  void locate(int row, int column);
  void print_text(std::string_view text, bool line_end);
  // The number form: sign position, digits, one trailing blank.
  void print_number(int value, bool line_end);
  // Moves the print position to column n of the row (a line end first if past it).
  void move_to_column(int n);
  // Back to the 80-column text mode the machine starts in (cleared), unless
  // the display is already exactly in it: then nothing changes.
  void restore_start_mode();

  // Pixels of the graphics modes (x < pixel_width(), y < 200). Setting a
  // pixel to another colour forgets the character of its cell.
  std::uint8_t pixel(int x, int y) const { return pixels_[y * kMaxWidth + x]; }
  const std::uint8_t* pixel_row(int y) const { return &pixels_[std::size_t(y) * kMaxWidth]; }
  void set_pixel(int x, int y, std::uint8_t colour);
  // n pixels of row y from x on (all on the screen), with the same rule.
  void write_pixels(int x, int y, const std::uint8_t* colours, int n);

  int mode() const { return mode_; }
  bool graphics() const { return mode_ != 0; }
  int columns() const { return columns_; }
  // 640 or 320 in the graphics modes, and for text mode the size its glyphs fill.
  int pixel_width() const { return columns_ * 8; }
  int row() const { return row_; }
  int column() const { return column_; }
  int foreground() const { return fg_; }
  int background() const { return bg_; }
  const Cell& cell(int row, int column) const { return cells_[(row - 1) * kMaxColumns + (column - 1)]; }
  bool any_blink() const;
  // The colour glyphs and lines are drawn in: the foreground (in mode 2, any
  // colour but black is white).
  std::uint8_t ink() const;

  // Tells this screen from every other the program made, even one made where
  // an ended one stood (never 0).
  std::uint64_t serial() const { return serial_.value(); }
  // Grows with every change of what is shown, so a host knows when to redraw.
  std::uint64_t version() const { return version_; }
  // The version at which pixel row y (0 to 199) last changed: a host that
  // keeps what it showed redraws only the rows changed since (a text row
  // changes its eight).
  std::uint64_t row_version(int y) const { return row_versions_[std::size_t(y)]; }
  // The screen as it stands, without the hooks to its host below: a picture
  // to keep once the run that drew it is over.
  Screen as_seen() const {
    Screen s = *this;
    s.on_beep = nullptr;
    s.on_mode = nullptr;
    return s;
  }
  // Called for control code 7 (the short beep).
  std::function<void()> on_beep;
  // Called after every mode change (the harness logs it).
  std::function<void(int mode)> on_mode;

 private:
  void enter_mode(int mode, int columns);
  void check_foreground(int fg) const;
  Cell blank_cell() const;
  void line_end();
  void put_glyph(std::uint8_t ch);
  void scroll_window();
  void touch() { touch_rows(0, kHeight); }
  // Pixel rows first to end - 1 changed.
  void touch_rows(int first, int end);

  int mode_ = 0;
  int columns_ = 80;
  int row_ = 1, column_ = 1;
  int fg_ = 7, bg_ = 0;
  std::array<Cell, kRows * kMaxColumns> cells_{};
  std::vector<std::uint8_t> pixels_;
  // A number no other screen has: a copy, or a screen given another's
  // picture, is another screen.
  class Serial {
   public:
    Serial() : n_(next()) {}
    Serial(const Serial&) : n_(next()) {}
    Serial& operator=(const Serial&) {
      n_ = next();
      return *this;
    }
    std::uint64_t value() const { return n_; }

   private:
    static std::uint64_t next();
    std::uint64_t n_;
  };
  Serial serial_;
  std::uint64_t version_ = 1;
  std::array<std::uint64_t, kHeight> row_versions_{};
};

// The sixteen colours of the PC display, as red, green, blue.
struct Rgb {
  std::uint8_t r, g, b;
};
extern const std::array<Rgb, 16> kPalette;

// The 8 x 8 glyphs of code page 437: row 0 on top, bit 7 the leftmost pixel.
extern const std::array<std::array<std::uint8_t, 8>, 256> kGlyphs;

// The screen as colour numbers, at pixel_width() x 200: graphics pixels as
// they are, text mode drawn with the glyphs. blink_on: blinking cells show
// their glyph (else only their background).
void render_indexed(const Screen& screen, bool blink_on, std::vector<std::uint8_t>& out);
// Pixel row y (0 to 199) of the same: pixel_width() colour numbers into out.
void render_indexed_row(const Screen& screen, bool blink_on, int y, std::uint8_t* out);

}  // namespace vorn
