// What the window adds over the game: where the picture stands at each size,
// and the screenshot's picture.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <set>

#include "hosts/screenshot.hpp"
#include "hosts/window_layout.hpp"
#include "machine/screen.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;

TEST(WindowLayout, FitFillsAndIntegerKeepsWholeMultiples) {
  struct Case {
    int w, h;
    Scaling scaling;
    PictureRect want;
  };
  const Case cases[] = {
      {640, 480, Scaling::Fit, {0, 0, 640, 480}},
      {1000, 480, Scaling::Fit, {180, 0, 640, 480}},
      {800, 800, Scaling::Fit, {0, 100, 800, 600}},
      {1920, 1080, Scaling::Fit, {240, 0, 1440, 1080}},
      {1920, 1080, Scaling::Integer, {320, 60, 1280, 960}},
      {1279, 959, Scaling::Integer, {319, 239, 640, 480}},
      {1280, 960, Scaling::Integer, {0, 0, 1280, 960}},
      {2560, 1440, Scaling::Integer, {320, 0, 1920, 1440}},
      {600, 450, Scaling::Integer, {0, 0, 600, 450}},  // smaller than one: fit
  };
  for (const Case& c : cases)
    EXPECT_EQ(picture_rect(c.w, c.h, c.scaling), c.want) << c.w << "x" << c.h << " " << scaling_name(c.scaling);
}

// Reads a PNG back as RGB rows.
std::vector<std::uint8_t> read_rgb(const fs::path& file, int& w, int& h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_file(&image, file.c_str()));
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  w = int(image.width);
  h = int(image.height);
  return rgb;
}

TEST(Screenshot, EachPixelRepeatedToFourByThreeInTheScreensColours) {
  for (int mode : {7, 8}) {  // 320 x 200 and 640 x 200
    SCOPED_TRACE(mode);
    Screen s;
    s.set_screen_mode(mode);
    const int w = s.pixel_width();
    // A one-pixel frame of colour 14 and one pixel of colour 4 at (1, 1).
    for (int x = 0; x < w; ++x) s.set_pixel(x, 0, 14), s.set_pixel(x, 199, 14);
    for (int y = 0; y < 200; ++y) s.set_pixel(0, y, 14), s.set_pixel(w - 1, y, 14);
    s.set_pixel(1, 1, 4);
    std::random_device rd;
    const fs::path dir = fs::temp_directory_path() / ("vorn-shot-" + std::to_string(rd()));
    std::tm t{};
    t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 23, t.tm_hour = 21, t.tm_min = 30, t.tm_sec = 5;
    const fs::path first = save_screenshot(s, true, dir / "vorn", t);
    EXPECT_EQ(first.filename(), "vorn-2026-12-23_21-30-05.png");
    EXPECT_EQ(save_screenshot(s, true, dir / "vorn", t).filename(), "vorn-2026-12-23_21-30-05-2.png");
    int pw = 0, ph = 0;
    const std::vector<std::uint8_t> rgb = read_rgb(first, pw, ph);
    ASSERT_EQ(pw, 640);
    ASSERT_EQ(ph, 480);
    const auto colour = [&](int x, int y) {
      const std::uint8_t* p = &rgb[(std::size_t(y) * 640 + x) * 3];
      for (int c = 0; c < 16; ++c)
        if (kPalette[c].r == p[0] && kPalette[c].g == p[1] && kPalette[c].b == p[2]) return c;
      return -1;
    };
    const int across = 640 / w;
    // The screen's rows stand three and two rows of the picture tall in
    // turn, each pixel `across` wide; the lone pixel is a block, nothing blurred.
    EXPECT_EQ(colour(0, 0), 14);
    EXPECT_EQ(colour(639, 1), 14);
    EXPECT_EQ(colour(across, 2), 14);
    EXPECT_EQ(colour(320, 479), 14);
    EXPECT_EQ(colour(across, 3), 4);
    EXPECT_EQ(colour(2 * across - 1, 4), 4);
    EXPECT_EQ(colour(2 * across, 3), 0);
    EXPECT_EQ(colour(across, 5), 0);
    std::set<int> seen;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) seen.insert(colour(x, y));
    EXPECT_EQ(seen, (std::set<int>{0, 4, 14}));
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace vorn
