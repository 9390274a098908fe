// vorn-grh: the picture converter.
//   vorn-grh encode IN.png OUT.grh [--capacity WORDS]
//   vorn-grh decode IN.grh OUT.png
//   vorn-grh sheet OUT.png IN.grh...
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/grh_png.hpp"
#include "machine/screen.hpp"
#include "machine/whole_file.hpp"

using namespace vorn::grh;
namespace fs = std::filesystem;

namespace {

// Converts pictures between PNG and GRH, or draws several GRH pictures on one PNG sheet. The first
// argument picks the command, and the function it names gets the rest and returns the exit status:
// 0 when done, 2 for wrong arguments, 1 when a picture is too big for the capacity given. An Error
// thrown on the way is printed in main and also ends in 1. Each command writes its output last,
// after its inputs are read and converted.
int usage() {
  std::fputs(
      "usage: vorn-grh encode IN.png OUT.grh [--capacity WORDS]\n"
      "       vorn-grh decode IN.grh OUT.png\n"
      "       vorn-grh sheet OUT.png IN.grh...\n",
      stderr);
  return 2;
}

int encode_command(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  long capacity = -1;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--capacity") {
      if (i + 1 >= args.size()) return usage();
      char* end = nullptr;
      capacity = std::strtol(args[++i].c_str(), &end, 10);
      // strtol stops at the first character that is no digit, so "12x" leaves end on the x; an
      // empty argument gives 0 and fails the second test.
      if (*end || capacity < 1) {
        std::fprintf(stderr, "vorn-grh: --capacity wants a number of words, not \"%s\"\n", args[i].c_str());
        return 2;
      }
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 2) return usage();
  const Picture p = read_png(files[0]);
  const std::vector<std::uint8_t> file = encode(p);
  const std::size_t bytes = file.size() - 7;
  // Capacity stays -1 without the option, which skips this check. A word is two bytes: a file of
  // 1007 bytes counts as 1000 here, which fits 500 words but not 499.
  if (capacity > 0 && bytes > std::size_t(capacity) * 2) {
    std::fprintf(stderr, "vorn-grh: %s: %d x %d pixels need %zu bytes, %zu words; the buffer holds %ld words\n",
                 files[0].c_str(), p.w, p.h, bytes, (bytes + 1) / 2, capacity);
    return 1;
  }
  write_file(files[1], file);
  return 0;
}

int decode_command(const std::vector<std::string>& args) {
  if (args.size() != 2) return usage();
  const std::vector<std::uint8_t> file = read_file(args[0]);
  Picture p;
  try {
    p = decode(file);
  } catch (const Error& e) {
    // decode gets only the bytes, so the file's name is put in front here.
    throw Error(args[0] + ": " + e.what());
  }
  write_png(args[1], p);
  return 0;
}

// Draws text in the display's own 8 x 8 glyphs, `scale` times over.
void draw_text(Picture& sheet, int x, int y, const std::string& text, std::uint8_t ink, int scale) {
  for (std::size_t i = 0; i < text.size(); ++i)
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c)
        if (vorn::kGlyphs[std::uint8_t(text[i])][r] & (0x80 >> c))
          for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx) {
              const int px = x + (int(i) * 8 + c) * scale + dx, py = y + r * scale + dy;
              // Pixels outside the sheet are dropped; otherwise a long text would run on into the
              // next row or past the end of the pixels.
              if (px >= 0 && py >= 0 && px < sheet.w && py < sheet.h)
                sheet.pixels[std::size_t(py) * sheet.w + px] = ink;
            }
}

// The pictures in rows, each framed, its name and size under it.
int sheet_command(const std::vector<std::string>& args) {
  if (args.size() < 2) return usage();
  constexpr int kScale = 2, kGap = 12, kMaxRow = 1320;
  constexpr std::uint8_t kBackground = 1, kFrame = 7, kLabel = 15, kSize = 11;
  struct Entry {
    std::string name, size;
    Picture p;
    int x = 0, y = 0, cell_w = 0, cell_h = 0;
  };
  std::vector<Entry> entries;
  for (std::size_t i = 1; i < args.size(); ++i) {
    Entry e;
    e.name = fs::path(args[i]).stem().string();
    try {
      e.p = decode(read_file(args[i]));
    } catch (const Error& err) {
      throw Error(args[i] + ": " + err.what());
    }
    e.size = std::to_string(e.p.w) + "x" + std::to_string(e.p.h);
    const int label_w = int(std::max(e.name.size(), e.size.size())) * 8;
    // The cell takes the wider of framed picture and label, so a long name under a narrow picture
    // does not run into its neighbour.
    e.cell_w = std::max(e.p.w * kScale + 2, label_w);
    // The frame's two lines, a gap of 4 and two lines of text: a picture 200 high needs 422. The
    // label offsets below, ph + 6 and ph + 14, depend on this sum.
    e.cell_h = e.p.h * kScale + 2 + 4 + 8 + 8;
    entries.push_back(std::move(e));
  }
  // Rows filled left to right.
  int x = kGap, y = kGap, row_h = 0, width = 0;
  for (auto& e : entries) {
    // Two pictures 320 wide have cells of 642 and just fit: 666 + 642 + 12 is 1320. The first test
    // lets a cell wider than the limit stand alone in its row, with no empty row before it.
    if (x > kGap && x + e.cell_w + kGap > kMaxRow) {
      x = kGap;
      y += row_h + kGap;
      row_h = 0;
    }
    e.x = x;
    e.y = y;
    x += e.cell_w + kGap;
    row_h = std::max(row_h, e.cell_h);
    // x already includes the gap after the cell, so the sheet gets its right margin from this.
    width = std::max(width, x);
  }
  Picture sheet;
  sheet.w = width;
  sheet.h = y + row_h + kGap;
  sheet.pixels.assign(std::size_t(sheet.w) * sheet.h, kBackground);
  for (const auto& e : entries) {
    const int pw = e.p.w * kScale, ph = e.p.h * kScale;
    for (int py = 0; py < ph + 2; ++py)
      for (int px = 0; px < pw + 2; ++px) {
        const bool edge = px == 0 || py == 0 || px == pw + 1 || py == ph + 1;
        sheet.pixels[std::size_t(e.y + py) * sheet.w + e.x + px] =
            edge ? kFrame : e.p.at((px - 1) / kScale, (py - 1) / kScale);
      }
    draw_text(sheet, e.x, e.y + ph + 6, e.name, kLabel, 1);
    draw_text(sheet, e.x, e.y + ph + 14, e.size, kSize, 1);
  }
  write_png(args[0], sheet);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A failed write of the output is the program's failure.
  vorn::check_standard_output_at_exit("vorn-grh");
  if (argc < 2) return usage();
  const std::string command = argv[1];
  // With a command and nothing after it the range is empty, and each command answers with the
  // usage.
  const std::vector<std::string> args(argv + 2, argv + argc);
  try {
    if (command == "encode") return encode_command(args);
    if (command == "decode") return decode_command(args);
    if (command == "sheet") return sheet_command(args);
  } catch (const Error& e) {
    std::fprintf(stderr, "vorn-grh: %s\n", e.what());
    return 1;
  }
  return usage();
}
