// Every delivered picture loads into the buffer the game loads it into and
// stays on the screen at every place the game draws it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "machine/fatal.hpp"
#include "machine/image.hpp"
#include "machine/pc.hpp"
#include "support/test_host.hpp"

using namespace vorn;

namespace {

const std::filesystem::path kData = std::filesystem::path(VORN_BINARY_DIR) / "data";

struct Placement {
  int mode;
  std::vector<std::pair<int, int>> corners;
};

struct Delivered {
  const char* file;
  std::size_t capacity;  // words
  std::vector<Placement> placements;
};

// The extreme corners of each place: lanes at y 2 to 142, objects between
// x 41 and 500 with the floor repaired 43 to the right and 41 to the left,
// the frames of the screens.
const std::vector<std::pair<int, int>> kObjects = {{41, 2}, {500, 2}, {41, 142}, {500, 142}};
const std::vector<Delivered> kPictures = {
    {"dis1.grh", 600, {{8, kObjects}}},
    {"dis2.grh", 600, {{8, kObjects}}},
    {"dis3.grh", 600, {{8, kObjects}}},
    {"dis4.grh", 600, {{8, kObjects}}},
    {"dis5.grh", 600, {{8, kObjects}}},
    {"lampa.grh", 600, {{8, kObjects}}},
    {"ombrel.grh", 600, {{8, kObjects}}},
    {"botti.grh", 600, {{8, kObjects}}},
    {"luna.grh", 600, {{8, kObjects}}},
    {"torre.grh", 600, {{8, kObjects}}},
    {"stel.grh", 600, {{8, kObjects}}},
    {"pavi.grh", 600, {{8, {{1, 2}, {547, 142}, {0, 2}, {543, 142}}}}},
    {"frec.grh", 600, {{8, {{597, 2}, {597, 142}}}}},
    {"spaz.grh", 600, {{8, {{597, 2}, {597, 142}}}}},
    {"graf.grh", 8000, {{7, {{57, 15}}}}},
    {"steros.grh", 600,
     {{7, {{11, 14}, {266, 48}, {6, 1}, {270, 169}, {6, 145}, {270, 25}}}, {8, {{1, 1}, {589, 170}}}}},
    {"stever.grh", 600,
     {{7, {{11, 48}, {266, 14}, {6, 169}, {270, 145}, {1, 1}, {275, 162}, {230, 93}, {46, 162}}}}},
    {"stegia.grh", 600, {{7, {{32, 140}}}}},
    {"steara.grh", 600, {{7, {{240, 140}}}}},
    {"pres.grh", 28000, {{8, {{18, 50}}}}},
    {"pros.grh", 600, {{8, {{70, 20}, {532, 20}, {70, 140}, {532, 140}}}}},
    {"luce.grh", 280, {{7, {{1, 1}, {270, 170}}}}},
    {"lucina.grh", 280, {{7, {{1, 1}, {270, 170}}}}},
};

class PicturesData : public ::testing::Test {
 protected:
  Image load(const char* file, std::size_t capacity) {
    Image image(capacity);
    pc.load_image_file(file, image);
    return image;
  }
  test::TestHost host;
  PC pc{host, kData};
};

TEST_F(PicturesData, EachLoadsIntoItsBufferAndFitsWhereItIsDrawn) {
  ASSERT_TRUE(std::filesystem::exists(kData / "proce.tip")) << "the delivered data is not built in " << kData;
  for (const auto& d : kPictures) {
    SCOPED_TRACE(d.file);
    Image image(d.capacity);
    ASSERT_NO_THROW(pc.load_image_file(d.file, image));
    ASSERT_GT(image.width(), 0);
    ASSERT_GT(image.height(), 0);
    EXPECT_LE(Image::bytes_for(image.width(), image.height()), image.byte_room());
    for (const auto& p : d.placements) {
      pc.set_screen_mode(p.mode);
      for (const auto& [x, y] : p.corners) {
        SCOPED_TRACE("mode " + std::to_string(p.mode) + " at " + std::to_string(x) + "," + std::to_string(y));
        EXPECT_NO_THROW(pc.put_image(x, y, image));
      }
    }
  }
}

// The sizes the game's geometry asks for, beyond staying on the screen.
TEST_F(PicturesData, SizesSuitTheGamesGeometry) {
  for (const char* f : {"dis1.grh", "dis2.grh", "dis3.grh", "dis4.grh", "dis5.grh", "lampa.grh", "ombrel.grh",
                        "botti.grh", "luna.grh", "torre.grh"}) {
    SCOPED_TRACE(f);
    const Image s = load(f, 600);
    // Narrower leaves a trail behind an object moving left; wider loses its
    // right columns to the floor repaired at x + 43.
    EXPECT_EQ(s.width(), 43);
    EXPECT_LE(s.height(), 28);
  }
  const Image pavi = load("pavi.grh", 600);
  EXPECT_EQ(pavi.height(), 28);
  EXPECT_GE(pavi.width(), 41);  // covers the trail of an object moving right
  EXPECT_LE(pavi.width(), 54);  // the repair at x + 43 never reaches the arrow
  const Image frec = load("frec.grh", 600), spaz = load("spaz.grh", 600), stel = load("stel.grh", 600);
  EXPECT_LE(frec.width(), 43);
  EXPECT_LE(frec.height(), 28);
  EXPECT_GE(spaz.width(), frec.width());  // the eraser covers the whole arrow
  EXPECT_GE(spaz.height(), frec.height());
  EXPECT_LE(stel.width(), 43);
  EXPECT_LE(stel.height(), 28);
  EXPECT_LE(load("graf.grh", 8000).height(), 169);  // clear of the menu's help line
  const Image steros = load("steros.grh", 600), stever = load("stever.grh", 600);
  EXPECT_LE(steros.width(), 50);
  EXPECT_LE(steros.height(), 30);
  EXPECT_LE(stever.width(), 45);
  EXPECT_LE(stever.height(), 30);
  const Image pros = load("pros.grh", 600);
  EXPECT_GE(pros.width(), 42);  // the frame closes without gaps
  EXPECT_GE(pros.height(), 24);
  for (const char* f : {"luce.grh", "lucina.grh"}) {
    const Image l = load(f, 280);
    EXPECT_LE(l.width(), 41) << f;  // within the rectangle put back, so the light vanishes
    EXPECT_LE(l.height(), 17) << f;
  }
}

// The floor is repaired at any x, so every column of its tile is the same,
// and the symbols' outer columns are that floor.
TEST_F(PicturesData, TheFloorContinuesWhereverItIsDrawn) {
  pc.set_screen_mode(8);
  const Image pavi = load("pavi.grh", 600);
  pc.put_image(0, 0, pavi);
  auto column = [&](int x) {
    std::vector<int> c;
    for (int y = 0; y < pavi.height(); ++y) c.push_back(pc.screen().pixel(x, y));
    return c;
  };
  const auto floor = column(0);
  for (int x = 1; x < pavi.width(); ++x) EXPECT_EQ(column(x), floor) << "column " << x;
  for (const char* f : {"dis1.grh", "dis2.grh", "dis3.grh", "dis4.grh", "dis5.grh", "lampa.grh", "ombrel.grh",
                        "botti.grh", "luna.grh", "torre.grh", "stel.grh"}) {
    const Image s = load(f, 600);
    pc.put_image(0, 0, s);
    EXPECT_EQ(column(0), floor) << f;
    EXPECT_EQ(column(s.width() - 1), floor) << f;
  }
}

}  // namespace
