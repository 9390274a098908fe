// Pictures: the .grh files, drawing and capturing rectangles of the 16-colour
// modes, and straight lines.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "machine/fatal.hpp"
#include "machine/pc.hpp"
#include "machine/plane_bits.hpp"
#include "machine/records.hpp"

namespace vorn {

namespace {

constexpr std::uint8_t kSignature = 253;
constexpr std::size_t kHeaderBytes = 7;

[[noreturn]] void illegal_function_call() { throw Fatal("Illegal function call"); }

bool picture_mode(const Screen& s) { return s.mode() == 7 || s.mode() == 8; }

}  // namespace

void PC::load_image_file(std::string_view name, Image& image) {
  bool longer = false;
  // What lies past the length the header gives is never read.
  const std::string file = read_game_file(path(name), kHeaderBytes + 0xFFFF, longer);
  load_image_bytes(file, image);
}

void load_image_bytes(std::string_view file, Image& image) {
  if (file.size() < kHeaderBytes || std::uint8_t(file[0]) != kSignature) throw Fatal("Bad file mode");
  const std::size_t length = std::uint8_t(file[5]) | std::size_t(std::uint8_t(file[6])) << 8;
  // A file that would run past its buffer is refused like a damaged one.
  if (length > image.byte_room()) throw Fatal("Bad file mode");
  if (file.size() - kHeaderBytes < length) throw Fatal("Bad file mode");
  // The bytes go in as they are; the rest of the buffer keeps what it held.
  for (std::size_t k = 0; k < length; ++k) image.set_byte(k, std::uint8_t(file[kHeaderBytes + k]));
}

void PC::capture_image(int x1, int y1, int x2, int y2, Image& image) {
  if (!picture_mode(screen_)) illegal_function_call();
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (x1 < 0 || y1 < 0 || x2 >= screen_.pixel_width() || y2 >= Screen::kHeight) illegal_function_call();
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  if (Image::bytes_for(w, h) > image.byte_room()) illegal_function_call();
  image[1] = std::uint16_t(w);
  image[2] = std::uint16_t(h);
  const int stride = (w + 7) / 8;
  std::size_t k = 4;
  for (int row = 0; row < h; ++row) {
    for (int plane = 0; plane < 4; ++plane) {
      for (int b = 0; b < stride; ++b) {
        std::uint8_t bits = 0;
        for (int i = 0; i < 8; ++i) {
          const int col = b * 8 + i;
          if (col < w && (screen_.pixel(x1 + col, y1 + row) >> plane & 1)) bits |= std::uint8_t(0x80 >> i);
        }
        image.set_byte(k++, bits);
      }
    }
  }
}

void PC::put_image(int x, int y, const Image& image, PutAction action) {
  if (!picture_mode(screen_)) illegal_function_call();
  const int w = image.width(), h = image.height();
  // The whole rectangle must lie on the screen, and the picture in its buffer.
  if (x < 0 || y < 0 || x + w > screen_.pixel_width() || y + h > Screen::kHeight) illegal_function_call();
  if (Image::bytes_for(w, h) > image.byte_room()) illegal_function_call();
  const int stride = (w + 7) / 8;
  // Whole bytes of eight pixels; the bits beyond the width land past w and are not drawn.
  std::array<std::uint8_t, Screen::kMaxWidth + 8> colours;
  std::size_t k = 4;
  for (int row = 0; row < h; ++row, k += 4 * std::size_t(stride)) {
    for (int b = 0; b < stride; ++b) {
      const std::uint64_t eight = kSpread[image.byte_within(k + b)] | kSpread[image.byte_within(k + stride + b)] << 1 |
                                  kSpread[image.byte_within(k + 2 * stride + b)] << 2 |
                                  kSpread[image.byte_within(k + 3 * stride + b)] << 3;
      store_eight(&colours[std::size_t(b) * 8], eight);
    }
    if (action != PutAction::Replace) {
      for (int i = 0; i < w; ++i) {
        const std::uint8_t s = screen_.pixel(x + i, y + row);
        colours[std::size_t(i)] = action == PutAction::Xor ? s ^ colours[std::size_t(i)] : s | colours[std::size_t(i)];
      }
    }
    screen_.write_pixels(x, y + row, colours.data(), w);
  }
}

void PC::draw_line(int x1, int y1, int x2, int y2) {
  if (!screen_.graphics()) illegal_function_call();
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const std::int64_t a = std::int64_t(x2) - x1, b = std::abs(std::int64_t(y2) - y1);
  const int s = y2 >= y1 ? 1 : -1;
  const std::uint8_t c = screen_.ink();
  const int width = screen_.pixel_width();
  auto plot = [&](std::int64_t px, std::int64_t py) {
    if (px >= 0 && py >= 0 && px < width && py < Screen::kHeight) screen_.set_pixel(int(px), int(py), c);
  };
  // The minor coordinate steps a quarter pixel before the half: floor(b*j/a + 3/4),
  // done in whole numbers so no rounding creeps in.
  if (b < a) {
    for (std::int64_t j = 0; j <= a; ++j) plot(x1 + j, y1 + s * ((4 * b * j + 3 * a) / (4 * a)));
  } else if (a > 0) {
    for (std::int64_t j = 0; j <= b; ++j) plot(x1 + (4 * a * j + 3 * b) / (4 * b), y1 + s * j);
  } else {
    for (std::int64_t j = 0; j <= b; ++j) plot(x1, y1 + s * j);
  }
}

}  // namespace vorn
