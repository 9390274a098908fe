// Screen dumps: the pixels as a PNG and the cells as a text file that a test
// or a person can read.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "formats/code_page.hpp"
#include "machine/screen.hpp"

namespace vorn {

// Colour numbers (w x h, row by row) as the bytes of an RGB PNG.
std::string png_indexed_bytes(const std::vector<std::uint8_t>& pixels, int w, int h,
                              const std::array<Rgb, 16>& palette);
// The same written in place to a file; throws std::runtime_error naming the
// file and the cause when it cannot.
void write_png_indexed(const std::filesystem::path& path, const std::vector<std::uint8_t>& pixels,
                       int w, int h, const std::array<Rgb, 16>& palette);

// The screen's cells as text: "mode M columns C", then four blocks of 25
// rows, each after an empty line: the characters, the foreground colours, the
// background colours ("." in the graphics modes) and the blinking cells.
// A graphics cell whose character was painted over shows a blank and dots.
std::string text_dump(const Screen& screen);
void write_text_dump(const std::filesystem::path& path, const Screen& screen);

// NAME.png and NAME.txt of the screen in dir (blinking cells drawn lit).
void write_dump(const std::filesystem::path& dir, std::string_view name, const Screen& screen);

}  // namespace vorn
