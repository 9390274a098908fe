// A PNG written by libpng into memory, so that the file can then be written
// in place whole. A piece that cannot be kept is remembered, not thrown:
// libpng, a C library, must never see an exception.
#pragma once

#include <png.h>

#include <new>
#include <string>

namespace vorn {

struct PngBytes {
  std::string bytes;
  bool lost = false;  // memory ran out: the bytes are not the whole PNG

  // Makes `png` write here.
  void take_output_of(png_structp png) { png_set_write_fn(png, this, keep_piece, no_flush); }

 private:
  static void keep_piece(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<PngBytes*>(png_get_io_ptr(png));
    try {
      out->bytes.append(reinterpret_cast<const char*>(data), n);
    } catch (const std::bad_alloc&) {
      out->lost = true;
    }
  }
  static void no_flush(png_structp) {}
};

}  // namespace vorn
