// The picture converter: the .grh layout, round trips through PNG, refusals.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/dump.hpp"
#include "formats/grh_png.hpp"
#include "machine/screen.hpp"
#include "support/test_folder.hpp"

using namespace vorn;
namespace fs = std::filesystem;

namespace {

// Wraps colours that the caller lists row by row, one byte a pixel. Nothing here checks that px
// holds w * h of them.
grh::Picture picture(int w, int h, std::vector<std::uint8_t> px) { return grh::Picture{w, h, std::move(px)}; }

// Every colour once, and a width that leaves bits over in the last byte.
grh::Picture all_colours() {
  grh::Picture p{9, 2, {}};
  // Pixels 16 and 17 wrap round to colours 0 and 1, since four planes can hold no colour above 15.
  for (int i = 0; i < 18; ++i) p.pixels.push_back(std::uint8_t(i % 16));
  return p;
}

// Turns a refusal into its message so that a test can search it. Another kind of exception passes
// through and fails the test, and "(accepted)" contains none of the texts looked for, so a file
// wrongly accepted fails as well.
std::string refusal(const std::function<void()>& f) {
  try {
    f();
  } catch (const grh::Error& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(Grh, EncodesTheHeaderAndThePlaneStrips) {
  // 9 x 1: colours 1, 2, 4, 8, 15, 0, 0, 0, 15.
  const auto file = grh::encode(picture(9, 1, {1, 2, 4, 8, 15, 0, 0, 0, 15}));
  // L counts what follows the first seven bytes: 4 for the width and height, and 4 planes of 2
  // bytes, 12 in all. The leftmost pixel is the highest bit: colour 2 at pixel 1 sets 0x40 in
  // plane 1 alone.
  const std::vector<std::uint8_t> expected = {
      253, 0x00, 0xA0, 0x00, 0x00, 12, 0,  // signature, segment A000, offset 0, L = 12
      9, 0, 1, 0,                          // width 9, height 1
      0b10001000, 0b10000000,              // plane 0: pixels 0, 4 and 8
      0b01001000, 0b10000000,              // plane 1
      0b00101000, 0b10000000,              // plane 2
      0b00011000, 0b10000000,              // plane 3
  };
  EXPECT_EQ(file, expected);
}

TEST(Grh, DecodeGivesBackThePixels) {
  const grh::Picture p = all_colours();
  const grh::Picture back = grh::decode(grh::encode(p));
  EXPECT_EQ(back.w, p.w);
  EXPECT_EQ(back.h, p.h);
  EXPECT_EQ(back.pixels, p.pixels);
  // Surplus bytes after the picture, as in a whole buffer saved, are ignored.
  auto file = grh::encode(p);
  // The length has to count the surplus too. The file grows from 27 to 31 bytes, so L becomes 24,
  // which fits the low byte and leaves byte 6 at 0.
  file.insert(file.end(), {1, 2, 3, 4});
  file[5] = std::uint8_t(file.size() - 7);
  EXPECT_EQ(grh::decode(file).pixels, p.pixels);
}

TEST(Grh, RefusesDamagedFiles) {
  const auto good = grh::encode(all_colours());
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    const char* says;
  };
  // Each case changes its own copy, so the damage of one never shows in another.
  auto with = [&](std::size_t at, std::uint8_t v) {
    auto f = good;
    f[at] = v;
    return f;
  };
  auto cut = [&](std::size_t n) { return std::vector<std::uint8_t>(good.begin(), good.begin() + long(n)); };
  // The intact file has L = 20: 4 bytes of size and 16 of planes. L = 8 cannot hold that, while
  // the file cut by one byte still promises 20 and has 19. L = 2 ends before the height. A 3 in
  // the width's high byte makes it 3 * 256 + 9 = 777.
  const Case cases[] = {
      {"empty", {}, "signature"},
      {"wrong signature", with(0, 252), "signature"},
      {"cut inside the header", cut(5), "signature"},
      {"cut inside the data", cut(good.size() - 1), "cut short"},
      {"length too small for the picture", with(5, 8), "too short"},
      {"no width and height", {253, 0, 0xA0, 0, 0, 2, 0, 9, 0}, "no width"},
      {"zero width", with(7, 0), "1 to 640"},
      {"wider than the screen", with(8, 3), "1 to 640"},
  };
  for (const auto& c : cases)
    EXPECT_NE(refusal([&] { grh::decode(c.file); }).find(c.says), std::string::npos) << c.what;
}

// Runs the real converter as a separate process on files in a folder that lasts for one test.
class GrhFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::fresh_test_folder("grh");
  }
  void TearDown() override { fs::remove_all(dir); }
  // Runs the converter; its exit status.
  int tool(const std::string& args) {
    // The shell splits args into words. Each run overwrites the stderr file, so tool_message()
    // must be called before the next run.
    const std::string cmd = std::string(VORN_BINARY_DIR) + "/tools/vorn-grh/vorn-grh " + args + " 2>" +
                            (dir / "stderr").string();
    const int status = std::system(cmd.c_str());
    // A converter ended by a signal gives -1, which matches none of the statuses the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string tool_message() {
    const auto bytes = grh::read_file(dir / "stderr");
    return std::string(bytes.begin(), bytes.end());
  }
  std::string at(const char* name) { return (dir / name).string(); }
  fs::path dir;
};

TEST_F(GrhFiles, PngRoundTripsThroughTheTool) {
  // Each step reads the file the one before it wrote, hence the ASSERTs: after a failure the later
  // steps would only repeat it.
  grh::write_png(dir / "a.png", all_colours());
  ASSERT_EQ(tool("encode " + at("a.png") + " " + at("a.grh")), 0) << tool_message();
  ASSERT_EQ(tool("decode " + at("a.grh") + " " + at("b.png")), 0) << tool_message();
  ASSERT_EQ(tool("encode " + at("b.png") + " " + at("b.grh")), 0) << tool_message();
  EXPECT_EQ(grh::read_file(dir / "a.grh"), grh::read_file(dir / "b.grh"));
  EXPECT_EQ(grh::decode(grh::read_file(dir / "a.grh")).pixels, all_colours().pixels);
  ASSERT_EQ(tool("sheet " + at("sheet.png") + " " + at("a.grh") + " " + at("b.grh")), 0) << tool_message();
  EXPECT_TRUE(fs::exists(dir / "sheet.png"));
}

TEST_F(GrhFiles, AcceptsRgbInThePaletteAndRefusesOtherColours) {
  std::vector<std::uint8_t> px(6 * 3);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint8_t(i % 16);
  write_png_indexed(dir / "rgb.png", px, 6, 3, kPalette);
  EXPECT_EQ(grh::read_png(dir / "rgb.png").pixels, px);

  // The same picture with one pixel a shade off the palette, at (4, 2).
  auto off = kPalette;
  // Pixel 16 of a picture 6 wide is column 4 of row 2, counted from 0. Its colour is 16 % 16 = 0,
  // so entry 0 of the palette is the one altered.
  const std::size_t k = 2 * 6 + 4;
  off[px[k]].g = std::uint8_t(off[px[k]].g ^ 1);
  std::vector<std::uint8_t> only = px;
  // Colour 0 also stands at pixel 0. It is changed to 1 there, so that (4, 2) is the only pixel
  // with the altered shade and the only place the message can name.
  for (std::size_t i = 0; i < only.size(); ++i)
    if (i != k && only[i] == px[k]) only[i] = std::uint8_t((px[k] + 1) % 16);
  write_png_indexed(dir / "off.png", only, 6, 3, off);
  EXPECT_EQ(tool("encode " + at("off.png") + " " + at("off.grh")), 1);
  EXPECT_NE(tool_message().find("pixel (4, 2)"), std::string::npos) << tool_message();
  EXPECT_FALSE(fs::exists(dir / "off.grh"));
}

TEST_F(GrhFiles, CapacityRefusesAPictureTooBigForItsBuffer) {
  // 41 x 17 takes 412 bytes, 206 words.
  grh::write_png(dir / "light.png", grh::Picture{41, 17, std::vector<std::uint8_t>(41 * 17, 14)});
  // A row of 41 pixels takes 6 bytes a plane, so 6 * 4 * 17 = 408, plus 4 for the size. The
  // capacity is in words: 206 fits exactly and 205 is one short.
  EXPECT_EQ(tool("encode " + at("light.png") + " " + at("ok.grh") + " --capacity 206"), 0) << tool_message();
  EXPECT_EQ(grh::read_file(dir / "ok.grh").size(), 7u + 412u);
  EXPECT_EQ(tool("encode " + at("light.png") + " " + at("big.grh") + " --capacity 205"), 1);
  EXPECT_NE(tool_message().find("206 words"), std::string::npos) << tool_message();
  EXPECT_FALSE(fs::exists(dir / "big.grh"));
  // Status 2 is for a command line that makes no sense, 1 for work that failed, such as a missing
  // input.
  EXPECT_EQ(tool("encode " + at("light.png") + " " + at("x.grh") + " --capacity many"), 2);
  EXPECT_EQ(tool("decode " + at("missing.grh") + " " + at("x.png")), 1);
  EXPECT_EQ(tool("frobnicate"), 2);
}

}  // namespace
