// Picture files (.grh) and the PNG pictures they are drawn in: the converter's
// work, kept here so that the tests can check it directly.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorn::grh {

// A picture as colour numbers 0 to 15, row by row.
struct Picture {
  int w = 0, h = 0;
  std::vector<std::uint8_t> pixels;
  std::uint8_t at(int x, int y) const { return pixels[std::size_t(y) * w + x]; }
};

// What the converter refuses, with the reason.
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The bytes of a picture in the buffer layout: width, height, then per row
// the four plane strips.
std::vector<std::uint8_t> image_bytes(const Picture& p);

// A whole picture file: signature 253, segment 0xA000, offset 0, the length
// and the picture's bytes.
std::vector<std::uint8_t> encode(const Picture& p);

// The picture of a picture file. Refuses a wrong signature, a short file, and
// a length too small for the picture's own width and height.
Picture decode(const std::vector<std::uint8_t>& file);

// Reads an indexed, grey or RGB PNG whose colours are all the display's
// sixteen; a colour outside them is refused, naming the first such pixel.
Picture read_png(const std::filesystem::path& path);

// Writes an indexed PNG whose palette index is the colour number (any size,
// so that a contact sheet can be written too).
void write_png(const std::filesystem::path& path, const Picture& p);

std::vector<std::uint8_t> read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace vorn::grh
