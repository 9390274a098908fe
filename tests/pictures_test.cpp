#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <utility>
#include <vector>

#include "machine/fatal.hpp"
#include "machine/pc.hpp"
#include "support/test_host.hpp"

using namespace vorn;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

class Pictures : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) /
          ("vorn_pictures_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    pc = std::make_unique<PC>(host, dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  void write(const std::string& name, const Bytes& bytes) {
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // A picture file: signature, segment and offset (unused), L, the data.
  static Bytes grh(const Bytes& data, int length = -1, std::uint8_t signature = 253) {
    const int L = length < 0 ? int(data.size()) : length;
    const std::uint8_t head[] = {signature, 0x00, 0xA0, 0x34, 0x12, std::uint8_t(L & 0xFF), std::uint8_t(L >> 8)};
    Bytes b(sizeof head + data.size());
    std::copy(std::begin(head), std::end(head), b.begin());
    std::copy(data.begin(), data.end(), b.begin() + sizeof head);
    return b;
  }
  std::string fatal_of(const std::function<void()>& f) {
    try {
      f();
    } catch (const Fatal& e) {
      return e.message;
    }
    return "";
  }

  test::TestHost host;
  fs::path dir;
  std::unique_ptr<PC> pc;
};

// A 9 x 2 picture: row 0 has the colours 0 to 8, row 1 is all colour 15 but
// its last pixel, colour 6. The bits beyond the width are set here, where the
// drawing must ignore them.
const Bytes kNineByTwo = {
    9, 0, 2, 0,
    // row 0: plane 0..3, two bytes each; colours 0 1 2 3 4 5 6 7 | 8
    0b01010101, 0x7F, 0b00110011, 0x7F, 0b00001111, 0x7F, 0b00000000, 0xFF,
    // row 1: 15 x8 | 6
    0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};

Image image_of(const Bytes& bytes, std::size_t capacity) {
  Image im(capacity);
  for (std::size_t k = 0; k < bytes.size(); ++k) im.set_byte(k, bytes[k]);
  return im;
}

}  // namespace

TEST_F(Pictures, LoadPutsTheBytesAtTheStartAndKeepsTheRest) {
  const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  Bytes file = grh(data);
  file.push_back(0xEE);  // bytes after the data are ignored
  write("x.grh", file);
  Image im(10);
  for (std::size_t i = 1; i <= 10; ++i) im[i] = 0xAAAA;
  pc->load_image_file("x.grh", im);
  EXPECT_EQ(im[1], 0x0201);
  EXPECT_EQ(im[5], 0x0A09);
  EXPECT_EQ(im[6], 0xAA0B);
  EXPECT_EQ(im[7], 0xAAAA);

  // L counts the whole room of the buffer.
  write("full.grh", grh(Bytes(20, 0x11)));
  pc->load_image_file("full.grh", im);
  EXPECT_EQ(im[10], 0x1111);
}

TEST_F(Pictures, LoadErrorsLeaveTheBufferAlone) {
  write("short_header.grh", {253, 0, 0, 0, 0, 4});
  write("signature.grh", grh({1, 0, 1, 0, 0, 0, 0, 0}, -1, 0xFC));
  write("zero_signature.grh", grh({1, 0, 1, 0}, -1, 0));
  write("short_data.grh", grh({1, 0, 1, 0, 9}, 6));
  write("too_long.grh", grh(Bytes(9, 1)));
  write("empty.grh", {});
  const std::pair<const char*, const char*> cases[] = {
      {"missing.grh", "File not found"},   {"short_header.grh", "Bad file mode"},
      {"signature.grh", "Bad file mode"},  {"zero_signature.grh", "Bad file mode"},
      {"short_data.grh", "Bad file mode"}, {"too_long.grh", "Bad file mode"},
      {"empty.grh", "Bad file mode"}};
  for (const auto& [name, message] : cases) {
    Image im(4);
    im[1] = 0x1234;
    EXPECT_EQ(fatal_of([&] { pc->load_image_file(name, im); }), message) << name;
    EXPECT_EQ(im[1], 0x1234) << name;
  }
  PlaceGuard g("GIOCO");
  try {
    Image im(4);
    pc->load_image_file("missing.grh", im);
  } catch (const Fatal& e) {
    EXPECT_EQ(e.place, "GIOCO");
  }
}

TEST_F(Pictures, PutDrawsThePlanesAndIgnoresBitsBeyondTheWidth) {
  pc->set_screen_mode(8);
  for (int x = 0; x < 20; ++x) pc->screen().set_pixel(x, 11, 3);
  const Image im = image_of(kNineByTwo, 600);
  pc->put_image(5, 10, im);
  for (int c = 0; c < 9; ++c) EXPECT_EQ(pc->screen().pixel(5 + c, 10), c) << c;
  for (int c = 0; c < 8; ++c) EXPECT_EQ(pc->screen().pixel(5 + c, 11), 15) << c;
  EXPECT_EQ(pc->screen().pixel(13, 11), 6);
  EXPECT_EQ(pc->screen().pixel(14, 11), 3);  // outside the rectangle
  EXPECT_EQ(pc->screen().pixel(4, 11), 3);
  EXPECT_EQ(pc->screen().pixel(5, 12), 0);
}

TEST_F(Pictures, CaptureWritesTheLayoutAndPutsBackUnchanged) {
  pc->set_screen_mode(7);
  pc->put_image(100, 50, image_of(kNineByTwo, 600));
  Image im(600);
  pc->capture_image(108, 51, 100, 50, im);  // corners in any order
  Bytes expected = kNineByTwo;
  for (std::size_t k : {5, 7, 9, 11, 13, 15, 17, 19}) expected[k] &= 0x80;  // bits beyond the width are 0
  for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(im.byte(k), expected[k]) << "byte " << k;

  // An 8-pixel-wide picture uses one byte per strip.
  Image eight(600);
  pc->capture_image(100, 50, 107, 50, eight);
  EXPECT_EQ(eight.byte(4), 0b01010101);
  EXPECT_EQ(eight.byte(5), 0b00110011);
  EXPECT_EQ(eight.byte(8), 0);

  // Capturing a busy rectangle and drawing it back leaves the screen as it was.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 43; ++x) pc->screen().set_pixel(x, y, std::uint8_t((x * 7 + y * 3) % 16));
  std::vector<std::uint8_t> before, after;
  render_indexed(pc->screen(), true, before);
  Image big(600);
  pc->capture_image(0, 0, 42, 27, big);
  EXPECT_EQ(big.width(), 43);
  EXPECT_EQ(big.height(), 28);
  pc->put_image(0, 0, big);
  render_indexed(pc->screen(), true, after);
  EXPECT_EQ(before, after);
}

TEST_F(Pictures, CaptureErrors) {
  Image im(600);
  EXPECT_EQ(fatal_of([&] { pc->capture_image(0, 0, 7, 7, im); }), "Illegal function call");  // text mode
  pc->set_screen_mode(8);
  // 4 + h * 4 * ceil(w/8) bytes must fit in 1200: 43 x 28 needs 676, 64 x 38 needs 1220.
  Image small(338);
  pc->capture_image(0, 0, 42, 27, small);
  EXPECT_EQ(fatal_of([&] { pc->capture_image(0, 0, 42, 28, small); }), "Illegal function call");
  EXPECT_EQ(fatal_of([&] { pc->capture_image(0, 0, 63, 37, im); }), "Illegal function call");
  EXPECT_EQ(fatal_of([&] { pc->capture_image(630, 190, 640, 199, im); }), "Illegal function call");
  EXPECT_EQ(fatal_of([&] { pc->capture_image(-1, 0, 3, 3, im); }), "Illegal function call");
}

TEST_F(Pictures, PutMustLieWhollyOnTheScreen) {
  const Image im = image_of(kNineByTwo, 600);
  struct Case {
    int mode, x, y;
    bool ok;
  };
  const Case cases[] = {{8, 631, 198, true}, {8, 632, 198, false}, {8, 631, 199, false}, {7, 311, 198, true},
                        {7, 312, 0, false},  {8, -1, 0, false},    {8, 0, -1, false},    {0, 0, 0, false},
                        {2, 0, 0, false}};
  for (const Case& c : cases) {
    pc->set_screen_mode(c.mode);
    pc->clear_screen();
    const auto v = pc->screen().version();
    const std::string f = fatal_of([&] { pc->put_image(c.x, c.y, im); });
    EXPECT_EQ(f, c.ok ? "" : "Illegal function call") << c.mode << " " << c.x << "," << c.y;
    if (!c.ok) {
      EXPECT_EQ(pc->screen().version(), v);
    }
  }
  // A width and height that claim more than the buffer holds.
  pc->set_screen_mode(8);
  Image liar(4);
  liar[1] = 16;
  liar[2] = 2;
  EXPECT_EQ(fatal_of([&] { pc->put_image(0, 0, liar); }), "Illegal function call");
  // An empty buffer draws nothing.
  pc->put_image(0, 0, Image(600));
}

TEST_F(Pictures, XorAndOrActions) {
  pc->set_screen_mode(8);
  const Image im = image_of(kNineByTwo, 600);
  auto screen = [&] {
    std::vector<std::uint8_t> out;
    render_indexed(pc->screen(), true, out);
    return out;
  };
  // XOR on black is the replace action.
  pc->put_image(20, 20, im, PutAction::Xor);
  const auto xored = screen();
  pc->clear_screen();
  pc->put_image(20, 20, im);
  EXPECT_EQ(screen(), xored);

  // XOR twice restores what was there.
  for (int x = 0; x < 40; ++x) pc->screen().set_pixel(x, 21, std::uint8_t(x % 16));
  const auto before = screen();
  pc->put_image(18, 20, im, PutAction::Xor);
  for (int c = 0; c < 8; ++c) EXPECT_EQ(pc->screen().pixel(18 + c, 21), ((18 + c) % 16) ^ 15);
  EXPECT_EQ(pc->screen().pixel(26, 21), (26 % 16) ^ 6);
  pc->put_image(18, 20, im, PutAction::Xor);
  EXPECT_EQ(screen(), before);

  // OR keeps every set bit.
  pc->put_image(18, 20, im, PutAction::Or);
  for (int c = 0; c < 9; ++c) {
    const std::uint8_t was = before[20 * 640 + 18 + c];
    EXPECT_EQ(pc->screen().pixel(18 + c, 20), was | c);
  }
  EXPECT_EQ(pc->screen().pixel(18, 21), 15);
}

// Drawn eight pixels at a time, a picture lands as if each of its pixels were
// set one by one: at every offset within a cell, for widths that end inside,
// at and past a cell's edge, with each action, over printed characters
// (whose cells forget them only where a pixel changes) and other pixels.
TEST_F(Pictures, PutIsThePixelsSetOneByOne) {
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return std::uint8_t(seed >> 16);
  };
  PC reference(host, dir);
  for (PC* p : {pc.get(), &reference}) {
    p->set_screen_mode(8);
    p->set_color(3);
    p->locate(1, 1);
    p->print_text("PUNTI 1234 e altri caratteri", false);
    for (int x = 0; x < 90; x += 3) p->screen().set_pixel(x, 4, std::uint8_t(x % 16));
  }
  for (const PutAction action : {PutAction::Replace, PutAction::Xor, PutAction::Or})
    for (int x = 0; x < 10; ++x)
      for (const int w : {1, 7, 8, 9, 15, 16, 17, 40}) {
        SCOPED_TRACE(::testing::Message() << "action " << int(action) << " x " << x << " width " << w);
        const int h = 3, stride = (w + 7) / 8;
        Image im(600);
        im[1] = std::uint16_t(w);
        im[2] = std::uint16_t(h);
        for (std::size_t k = 4; k < Image::bytes_for(w, h); ++k) im.set_byte(k, next() & next());
        pc->put_image(x, 2, im, action);
        for (int row = 0; row < h; ++row)
          for (int i = 0; i < w; ++i) {
            int colour = 0;
            for (int plane = 0; plane < 4; ++plane)
              if (im.byte(4 + std::size_t((row * 4 + plane) * stride + i / 8)) & (0x80 >> (i % 8))) colour |= 1 << plane;
            const std::uint8_t was = reference.screen().pixel(x + i, 2 + row);
            const int now = action == PutAction::Xor ? was ^ colour : action == PutAction::Or ? was | colour : colour;
            reference.screen().set_pixel(x + i, 2 + row, std::uint8_t(now));
          }
        ASSERT_EQ(screen_hash(pc->screen()), screen_hash(reference.screen()));
        for (int c = 1; c <= 12; ++c) ASSERT_EQ(pc->screen().cell(1, c).printed, reference.screen().cell(1, c).printed) << c;
      }
}

TEST_F(Pictures, PrintedCellsForgetTheirCharacterOnlyWhenPixelsChange) {
  pc->set_screen_mode(8);
  pc->locate(1, 1);
  pc->print_text("AB", false);
  Image im(600);
  pc->capture_image(0, 0, 15, 7, im);
  pc->put_image(0, 0, im);  // the same pixels: the characters stay
  EXPECT_TRUE(pc->screen().cell(1, 1).printed);
  EXPECT_TRUE(pc->screen().cell(1, 2).printed);
  pc->set_color(4);
  pc->draw_line(0, 0, 7, 7);  // a diagonal through cell 1
  EXPECT_FALSE(pc->screen().cell(1, 1).printed);
  EXPECT_TRUE(pc->screen().cell(1, 2).printed);
  pc->put_image(8, 0, image_of(kNineByTwo, 600));
  EXPECT_FALSE(pc->screen().cell(1, 2).printed);
}

TEST_F(Pictures, LineRoundsAQuarterEarly) {
  pc->set_screen_mode(8);
  pc->set_color(9);
  pc->draw_line(0, 0, 36, 23);
  const std::pair<int, int> begins[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}};
  for (const auto& [x, y] : begins) EXPECT_EQ(pc->screen().pixel(x, y), 9) << x << "," << y;
  EXPECT_EQ(pc->screen().pixel(2, 1), 0);
  EXPECT_EQ(pc->screen().pixel(36, 23), 9);
}

TEST_F(Pictures, LinesSetTheSamePixelsBothWays) {
  struct Line {
    int x1, y1, x2, y2;
  };
  const Line lines[] = {{0, 0, 36, 23}, {10, 50, 3, 2},   {5, 5, 5, 40},     {0, 199, 639, 0},
                        {7, 7, 7, 7},   {100, 3, 130, 3}, {20, 100, 23, 10}, {-50, -20, 30, 40}};
  auto pixels = [&](const Line& l, bool reversed) {
    pc->clear_screen();
    if (reversed)
      pc->draw_line(l.x2, l.y2, l.x1, l.y1);
    else
      pc->draw_line(l.x1, l.y1, l.x2, l.y2);
    std::set<std::pair<int, int>> set;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 640; ++x)
        if (pc->screen().pixel(x, y)) set.insert({x, y});
    return set;
  };
  pc->set_screen_mode(8);
  for (const Line& l : lines) {
    const auto forward = pixels(l, false);
    EXPECT_EQ(forward, pixels(l, true)) << l.x1 << "," << l.y1 << " " << l.x2 << "," << l.y2;
    // One pixel per step of the longer axis, where on the screen.
    const int steps = std::max(std::abs(l.x2 - l.x1), std::abs(l.y2 - l.y1)) + 1;
    if (l.x1 >= 0 && l.y1 >= 0) {
      EXPECT_EQ(int(forward.size()), steps);
    }
  }
  // A line partly off the screen is drawn where it lies on it.
  const auto clipped = pixels({-50, -20, 30, 40}, false);
  EXPECT_FALSE(clipped.empty());
  EXPECT_TRUE(clipped.count({30, 40}));
  EXPECT_EQ(fatal_of([&] {
              pc->set_screen_mode(0);
              pc->draw_line(0, 0, 5, 5);
            }),
            "Illegal function call");
}
