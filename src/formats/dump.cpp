/*
 * Writes a screen out in two forms, its pixels as an RGB PNG and its cells as text. Each is first
 * built whole in memory and only then passed to write_file_in_place, so an error while building
 * leaves the target file untouched. write_dump produces both under one base name.
 */
#include "formats/dump.hpp"

#include <png.h>

#include <new>
#include <stdexcept>
#include <utility>

#include "formats/png_bytes.hpp"
#include "machine/whole_file.hpp"

namespace vorn {

namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

std::string png_indexed_bytes(const std::vector<std::uint8_t>& pixels, int w, int h,
                              const std::array<Rgb, 16>& palette) {
  // A longer pixel vector is accepted and its tail ignored; a shorter one would be read past its
  // end below.
  if (w <= 0 || h <= 0 || pixels.size() < std::size_t(w) * std::size_t(h))
    throw std::runtime_error("bad picture size");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("out of memory");
  }
  // Declared before the jump point: libpng's errors jump back over nothing.
  std::vector<png_byte> row(std::size_t(w) * 3);
  // libpng keeps a pointer to this object once take_output_of has run, so it must stay in place
  // until the write struct is destroyed.
  PngBytes out;
  // An error in any libpng call below comes back here with a nonzero value. The struct has no
  // destructor, so it is destroyed by hand before throwing.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("cannot make the PNG");
  }
  out.take_output_of(png);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* src = pixels.data() + std::size_t(y) * w;
    for (int x = 0; x < w; ++x) {
      // The mask keeps the index inside the 16 colours: 17 is drawn as 1.
      const Rgb& c = palette[src[x] & 15];
      row[std::size_t(x) * 3] = c.r;
      row[std::size_t(x) * 3 + 1] = c.g;
      row[std::size_t(x) * 3 + 2] = c.b;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // libpng is not told when a piece could not be kept, so a finished write proves nothing until
  // this flag is checked.
  if (out.lost) throw std::bad_alloc();
  return std::move(out.bytes);
}

void write_png_indexed(const std::filesystem::path& path, const std::vector<std::uint8_t>& pixels,
                       int w, int h, const std::array<Rgb, 16>& palette) {
  // Checked here as well so that the message can name the file.
  if (w <= 0 || h <= 0 || pixels.size() < std::size_t(w) * std::size_t(h))
    throw std::runtime_error("bad picture size for " + path.string());
  if (const auto failure = write_file_in_place(path, png_indexed_bytes(pixels, w, h, palette)))
    throw std::runtime_error(failure->message);
}

std::string text_dump(const Screen& s) {
  const int columns = s.columns();
  std::string out = "mode " + std::to_string(s.mode()) + " columns " + std::to_string(columns) + "\n";
  // Four blocks of rows, written in one pass over the cells: the characters
  // (up to three bytes each) in place, the other three blocks beside them.
  const std::size_t head = out.size();
  // One byte a cell, a line end for each row and the empty line in front: 80 columns make 25 * 81
  // + 1 = 2026 bytes.
  const std::size_t block = (Screen::kRows * (static_cast<std::size_t>(columns) + 1)) + 1;
  out.resize(head + Screen::kRows * (3 * static_cast<std::size_t>(columns) + 1) + 1);
  // Filled with line ends beforehand, so the loop writes only the cells and steps over the rest.
  // The pointers start at + 1 to leave each block's empty line.
  std::string others(3 * block, '\n');
  char* at = out.data() + head;
  char* fg = others.data() + 1;
  char* bg = fg + block;
  char* blink = bg + block;
  *at++ = '\n';
  // In the graphics modes a cell painted over has lost its character.
  const bool graphics = s.graphics();
  for (int r = 1; r <= Screen::kRows; ++r) {
    const Cell* row = &s.cell(r, 1);  // a row's cells stand side by side
    for (int col = 0; col < columns; ++col) {
      const Cell& c = row[col];
      const bool has = !graphics || c.printed;
      const std::string_view ch = has ? cp437_utf8(c.ch) : std::string_view(" ");
      at = std::copy(ch.begin(), ch.end(), at);
      *fg++ = has ? kHex[c.fg & 15] : '.';
      *bg++ = has && !graphics ? kHex[c.bg & 15] : '.';
      *blink++ = has && c.blink ? '*' : '.';
    }
    *at++ = '\n';
    ++fg, ++bg, ++blink;  // past the row's line end
  }
  // Room was made for three bytes a character; the unused end is cut off before the other blocks
  // follow.
  out.resize(static_cast<std::size_t>(at - out.data()));
  out += others;
  return out;
}

void write_text_dump(const std::filesystem::path& path, const Screen& screen) {
  if (const auto failure = write_file_in_place(path, text_dump(screen))) throw std::runtime_error(failure->message);
}

void write_dump(const std::filesystem::path& dir, std::string_view name, const Screen& screen) {
  std::vector<std::uint8_t> pixels;
  render_indexed(screen, true, pixels);
  const std::string base(name);
  // The picture goes first: if it fails, the exception leaves the text unwritten.
  write_png_indexed(dir / (base + ".png"), pixels, screen.pixel_width(), Screen::kHeight, kPalette);
  write_text_dump(dir / (base + ".txt"), screen);
}

}  // namespace vorn
