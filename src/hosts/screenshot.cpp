/*
 * Turns a screen into a 4:3 picture of colour numbers and saves it as a PNG under a name not yet
 * taken. The rendered screen is enlarged by repeating whole pixels, so no new colours appear.
 * Saving makes the folder first, then picks the name, then writes the picture at scale 1.
 */
#include "hosts/screenshot.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <system_error>

#include "formats/dump.hpp"

namespace vorn {

namespace fs = std::filesystem;

std::vector<std::uint8_t> screenshot_pixels(const Screen& screen, bool blink_on, int scale) {
  std::vector<std::uint8_t> out;
  screenshot_pixels(screen, blink_on, scale, out);
  return out;
}

void screenshot_pixels(const Screen& screen, bool blink_on, int scale, std::vector<std::uint8_t>& out) {
  std::vector<std::uint8_t> indexed;
  render_indexed(screen, blink_on, indexed);
  const int w = screen.pixel_width();
  const int h = Screen::kHeight;
  const int out_w = kShotWidth * scale, out_h = kShotHeight * scale;
  out.resize(std::size_t(out_w) * out_h);
  std::vector<int> column_from(static_cast<std::size_t>(out_w));
  // Rounds down, so the index stays below w: with w 320 and out_w 640, columns 4 and 5 both read
  // pixel 2.
  for (int x = 0; x < out_w; ++x) column_from[std::size_t(x)] = x * w / out_w;
  for (int y = 0; y < out_h; ++y) {
    std::uint8_t* dst = out.data() + std::size_t(y) * out_w;
    // A row repeats the one above it unless it shows another of the game's rows.
    if (y > 0 && y * h / out_h == (y - 1) * h / out_h) {
      // With 200 rows stretched to 480, rows 0 to 2 show row 0, and rows 3 and 4 show row 1.
      std::copy_n(dst - out_w, out_w, dst);
      continue;
    }
    const std::uint8_t* src = indexed.data() + std::size_t(y * h / out_h) * w;
    for (int x = 0; x < out_w; ++x) dst[x] = src[column_from[std::size_t(x)]];
  }
}

fs::path fresh_file_name(const fs::path& folder, const std::tm& t, const std::string& extension) {
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &t);
  std::error_code ec;
  fs::path file = folder / ("vorn-" + std::string(stamp) + extension);
  // The link itself is looked at, not its target, so a dangling link also counts as a taken name.
  for (int n = 2; fs::exists(fs::symlink_status(file, ec)); ++n)
    file = folder / ("vorn-" + std::string(stamp) + "-" + std::to_string(n) + extension);
  return file;
}

fs::path save_screenshot(const Screen& screen, bool blink_on, const fs::path& folder, const std::tm& t) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw std::runtime_error("cannot make " + folder.string() + ": " + ec.message());
  const fs::path file = fresh_file_name(folder, t, ".png");
  // Written in place, so that a picture cut short never stands under the
  // final name.
  write_png_indexed(file, screenshot_pixels(screen, blink_on), kShotWidth, kShotHeight, kPalette);
  return file;
}

}  // namespace vorn
