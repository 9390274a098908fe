/*
 * Moves pictures between three forms: a Picture with one colour number per pixel, the planar bytes
 * of a picture file, and a PNG. encode puts a header before what image_bytes lays out, and decode
 * checks that header and gathers the planes again; read_png and write_png do the same work through
 * libpng. Refusals are thrown as Error. The 640 x 200 limit holds for picture files and for PNGs
 * read, but not for PNGs written.
 */
#include "formats/grh_png.hpp"

#include <png.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string_view>

#include "machine/image.hpp"
#include "machine/screen.hpp"
#include "formats/png_bytes.hpp"
#include "machine/whole_file.hpp"

namespace vorn::grh {

namespace {

constexpr std::uint8_t kSignature = 253;
constexpr std::size_t kHeaderBytes = 7;
// The largest picture the display can show whole.
constexpr int kMaxWidth = 640, kMaxHeight = 200;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

void check_size(int w, int h, const std::string& what) {
  if (w < 1 || h < 1 || w > kMaxWidth || h > kMaxHeight)
    throw Error(what + ": " + std::to_string(w) + " x " + std::to_string(h) +
                " pixels; a picture is 1 to 640 wide and 1 to 200 high");
}

// Only an exact match counts; a colour one step off gives -1.
int palette_index(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  for (int i = 0; i < 16; ++i)
    if (kPalette[i].r == r && kPalette[i].g == g && kPalette[i].b == b) return i;
  return -1;
}

std::string hex_colour(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // Exactly "#rrggbb" and its terminating zero.
  char s[8];
  std::snprintf(s, sizeof s, "#%02x%02x%02x", r, g, b);
  return s;
}

}  // namespace

// Only the width and height are checked here: the caller must supply at least w * h pixels.
std::vector<std::uint8_t> image_bytes(const Picture& p) {
  check_size(p.w, p.h, "picture");
  // Bytes in one plane's strip of a row, rounded up: 9 pixels take 2.
  const int stride = (p.w + 7) / 8;
  std::vector<std::uint8_t> out(Image::bytes_for(p.w, p.h), 0);
  // Both sizes are stored low byte first: a width of 640 (0x280) becomes 80 02.
  out[0] = std::uint8_t(p.w & 0xFF);
  out[1] = std::uint8_t(p.w >> 8);
  out[2] = std::uint8_t(p.h & 0xFF);
  out[3] = std::uint8_t(p.h >> 8);
  std::size_t k = 4;
  // Each colour number is spread over the row's four strips, bit 0 in the first, with the leftmost
  // pixel in a byte's top bit. Colour 5 at x = 9 sets 0x40 in byte 1 of strips 0 and 2.
  for (int y = 0; y < p.h; ++y)
    for (int plane = 0; plane < 4; ++plane)
      for (int b = 0; b < stride; ++b, ++k)
        for (int i = 0; i < 8; ++i) {
          const int x = b * 8 + i;
          // Bits past the width stay 0.
          if (x < p.w && (p.at(x, y) >> plane & 1)) out[k] |= std::uint8_t(0x80 >> i);
        }
  return out;
}

std::vector<std::uint8_t> encode(const Picture& p) {
  const std::vector<std::uint8_t> bytes = image_bytes(p);
  std::vector<std::uint8_t> file(kHeaderBytes + bytes.size());
  // The length has 16 bits, which the size limit respects: 640 x 200 lays out 4 + 80 * 4 * 200 =
  // 64004 bytes.
  const std::uint8_t header[] = {kSignature, 0x00, 0xA0, 0x00, 0x00, std::uint8_t(bytes.size() & 0xFF),
                                 std::uint8_t(bytes.size() >> 8)};
  std::copy(std::begin(header), std::end(header), file.begin());
  std::copy(bytes.begin(), bytes.end(), file.begin() + kHeaderBytes);
  return file;
}

Picture decode(const std::vector<std::uint8_t>& file) {
  // The size is tested first, so the header bytes read here and below exist.
  if (file.size() < kHeaderBytes || file[0] != kSignature) throw Error("not a picture file (no signature 253)");
  const std::size_t length = file[5] | std::size_t(file[6]) << 8;
  // Bytes after the stated length are allowed and ignored.
  if (file.size() - kHeaderBytes < length)
    throw Error("picture file cut short: " + std::to_string(file.size() - kHeaderBytes) + " of " +
                std::to_string(length) + " bytes");
  if (length < 4) throw Error("picture file holds no width and height");
  const std::uint8_t* d = file.data() + kHeaderBytes;
  Picture p;
  p.w = d[0] | d[1] << 8;
  p.h = d[2] | d[3] << 8;
  check_size(p.w, p.h, "picture file");
  // This bounds the strip reads below. A length larger than the picture needs is accepted.
  if (Image::bytes_for(p.w, p.h) > length)
    throw Error("picture file too short for its " + std::to_string(p.w) + " x " + std::to_string(p.h) + " pixels");
  const int stride = (p.w + 7) / 8;
  // Starts at 0 because each plane only adds its own bit to a pixel.
  p.pixels.assign(std::size_t(p.w) * p.h, 0);
  for (int y = 0; y < p.h; ++y)
    for (int plane = 0; plane < 4; ++plane) {
      // Strips follow the 4 size bytes, four to a row: at a width of 10 (stride 2), row 1, plane 2
      // starts at 4 + (1 * 4 + 2) * 2 = 16.
      const std::uint8_t* strip = d + 4 + (std::size_t(y) * 4 + plane) * stride;
      for (int x = 0; x < p.w; ++x)
        if (strip[x / 8] & (0x80 >> (x % 8))) p.pixels[std::size_t(y) * p.w + x] |= std::uint8_t(1 << plane);
    }
  return p;
}

Picture read_png(const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) throw Error("cannot read " + path.string());
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    throw Error("cannot read " + path.string());
  }
  // Declared before the jump point: libpng's errors jump back over nothing.
  std::vector<png_byte> rgba;
  std::vector<png_bytep> rows;
  // Any libpng error below lands here. The read struct is destroyed by hand; the file and the
  // vectors are released by the throw.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw Error(path.string() + ": not a readable PNG");
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  const int w = int(png_get_image_width(png, info)), h = int(png_get_image_height(png, info));
  // The same bounds as check_size, tested first because that call throws and the struct must be
  // destroyed before it. It also comes before any pixel memory is taken.
  if (w < 1 || h < 1 || w > kMaxWidth || h > kMaxHeight) {
    png_destroy_read_struct(&png, &info, nullptr);
    check_size(w, h, path.string());
  }
  // Everything becomes 8-bit RGBA, so that only the colours are judged.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  // Adds an opaque alpha where the PNG has none, so every pixel takes the 4 bytes that the buffer
  // below counts on.
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  // The conversions requested above must all be set before this call, which puts them into effect.
  png_read_update_info(png, info);
  rgba.resize(std::size_t(w) * h * 4);
  rows.resize(h);
  // These pointers lead into rgba, so it must not be resized from here on.
  for (int y = 0; y < h; ++y) rows[y] = rgba.data() + std::size_t(y) * w * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);

  Picture p;
  p.w = w;
  p.h = h;
  p.pixels.resize(std::size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const png_byte* c = rows[y] + std::size_t(x) * 4;
      // A pixel that is even partly transparent is refused, whatever its colour.
      const int i = c[3] == 0xFF ? palette_index(c[0], c[1], c[2]) : -1;
      if (i < 0)
        throw Error(path.string() + ": pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                    hex_colour(c[0], c[1], c[2]) + (c[3] == 0xFF ? "" : " and not opaque") +
                    ", not one of the 16 display colours");
      p.pixels[std::size_t(y) * w + x] = std::uint8_t(i);
    }
  return p;
}

namespace {

// libpng reports errors by longjmp, so nothing with a destructor lives here.
bool write_png_stream(PngBytes* out, const Picture& p, png_byte* row, std::size_t row_bytes) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // libpng errors below return here and become false, which write_png turns into an Error with the
  // path.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  out->take_output_of(png);
  png_set_IHDR(png, info, png_uint_32(p.w), png_uint_32(p.h), 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[16];
  for (int i = 0; i < 16; ++i) colours[i] = {kPalette[i].r, kPalette[i].g, kPalette[i].b};
  png_set_PLTE(png, info, colours, 16);
  png_write_info(png, info);
  for (int y = 0; y < p.h; ++y) {
    // The pixels are ORed in, so the last row's bits must go first.
    std::fill(row, row + row_bytes, png_byte{0});
    // Two pixels share a byte, the left one in the high half: colours 3 and 12 give 0x3C.
    for (int x = 0; x < p.w; ++x) row[x / 2] |= png_byte((p.at(x, y) & 15) << (x % 2 ? 0 : 4));
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

void write_png(const std::filesystem::path& path, const Picture& p) {
  if (p.w < 1 || p.h < 1 || p.pixels.size() < std::size_t(p.w) * p.h) throw Error("nothing to write to " + path.string());
  // Rounded up for an odd width: 5 pixels take 3 bytes. The row is owned here, outside the
  // function that libpng may jump within.
  std::vector<png_byte> row(std::size_t(p.w + 1) / 2);
  PngBytes out;
  // `lost` means something only after the stream has run, so it is tested second. The file is not
  // touched until the whole PNG is in memory.
  if (!write_png_stream(&out, p, row.data(), row.size()) || out.lost) throw Error("cannot write " + path.string());
  if (const auto failure = write_file_in_place(path, out.bytes)) throw Error(failure->message);
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error("cannot read " + path.string());
  // An empty file gives an empty vector, which decode refuses for its missing signature.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (const auto failure = write_file_in_place(path, view)) throw Error(failure->message);
}

}  // namespace vorn::grh
