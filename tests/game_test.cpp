// One game: set-up, the sweep, the lane step, rewards, sextets and the ends.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "screens/game.hpp"
#include "screens/play_game.hpp"
#include "screens/pace.hpp"
#include "game_fixture.hpp"
#include "machine/fatal.hpp"
#include "machine/keyboard.hpp"
#include "machine/pc.hpp"
#include "machine/random.hpp"
#include "screens/program.hpp"

namespace vorn {
namespace {

using testing::kArrowColour;
using testing::kBlankColour;
using testing::kFloorColour;
using testing::kStarColour;
using testing::TestHost;
using testing::Workdir;

constexpr char kFull = '\xDB';
constexpr char kShade = '\xB1';

int lane_y(int lane) { return 2 + 28 * (lane - 1); }

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BEP = kBepSlow;
    SCHEDA.clear();
    CART = {"", "Fiori", "Casa", "Dado", "Candele", "Posate", "Maschera", "Ombrello", "Occhiali", "Luna", "Colonna"};
  }
  void TearDown() override {
    BEP = kBepSlow;
    SCHEDA.clear();
  }

  Game& start() {
    game = std::make_unique<Game>(pc, SOU, DIF, SCORE, PUNTI, VORN, MAXI, CART, SBLA);
    game->setup();
    return *game;
  }

  // Every object mid-track with a small step, so that none turns while a test runs.
  static void calm(Game& g, const std::array<int, 6>& symbols) {
    for (int j = 1; j <= 6; ++j) {
      g.L[j] = static_cast<Int16>(100 + 50 * j);
      g.H[j] = 1;
      g.MUZ[j] = static_cast<Int16>(symbols[j - 1]);
    }
  }

  // One lane step that moves lane `lane`, with `key` waiting (empty: none).
  bool step(Game& g, int lane, const std::string& key = "") {
    if (!key.empty()) pc.keyboard().push(key);
    g.X = static_cast<float>(lane - 1);
    return g.lane_step(static_cast<Int16>(lane_y(lane)));
  }

  void select(Game& g, int lane) {
    g.JJ = static_cast<Int16>(lane);
    g.QQ = static_cast<Int16>(lane_y(lane));
  }

  std::string row_text(int row, int from, int to) const {
    std::string s;
    for (int c = from; c <= to; ++c) s += static_cast<char>(pc.screen().cell(row, c).ch);
    return s;
  }
  int fg(int row, int column) const { return pc.screen().cell(row, column).fg; }
  int pixel(int x, int y) const { return pc.screen().pixel(x, y); }
  std::size_t count(std::string_view text) const { return host.with(text).size(); }

  Workdir dir;
  TestHost host;
  PC pc{host, dir.path()};
  Int16 SOU = 0, DIF = 1, SCORE = 0, PUNTI = 0, VORN = 0, MAXI = 0, SBLA = 0;
  std::array<std::string, 11> CART;
  std::unique_ptr<Game> game;
};

// ---- set-up ---------------------------------------------------------------

TEST_F(GameTest, SetUpDrawsFloorStatusLineAndArrowButNoObject) {
  Game& g = start();
  EXPECT_EQ(pc.screen().mode(), 8);
  EXPECT_EQ(SCORE, 100);  // the fifth record
  EXPECT_EQ(MAXI, 10);
  EXPECT_EQ(g.VV, 3);
  EXPECT_EQ(g.TEMP, 9);
  EXPECT_EQ(g.JJ, 1);
  EXPECT_EQ(g.QQ, 2);
  EXPECT_EQ(g.LX, 6);

  const std::string expected =
      "\xDB Punti 000000 \xDB Tempo            \xDB Esc.=Menu \xDB Vorn 0  \xDB                      \xDB";
  EXPECT_EQ(row_text(23, 1, 80), expected);
  EXPECT_EQ(fg(23, 1), 14);
  EXPECT_EQ(fg(23, 3), 13);
  EXPECT_EQ(fg(23, 14), 13);
  EXPECT_EQ(fg(23, 18), 11);
  EXPECT_EQ(fg(23, 42), 12);
  EXPECT_EQ(fg(23, 54), 14);

  // Tiles from x 1 to 587 on every lane; the objects are not drawn yet.
  for (int j = 1; j <= 6; ++j) {
    EXPECT_EQ(pixel(1, lane_y(j)), kFloorColour);
    EXPECT_EQ(pixel(587, lane_y(j) + 27), kFloorColour);
    EXPECT_EQ(pixel(g.L[j] + 20, lane_y(j) + 10), kFloorColour);
  }
  EXPECT_EQ(pixel(597, 2), kArrowColour);
  EXPECT_EQ(pixel(597, 30), 0);
}

TEST_F(GameTest, ObjectsArePlacedWithTheirDrawsInOrder) {
  for (Int16 dif = 1; dif <= 3; ++dif) {
    DIF = dif;
    host.clock = {9, 30, 15, 50};
    Random r;
    r.set_state(pc.random().state());
    r.seed_random(pc.seconds_since_midnight());
    Game& g = start();
    for (int A = 1; A <= 6; ++A) {
      const int h = static_cast<int>(std::floor(r.random_unit() * 4.0f)) + 3 + dif;
      const int muz = static_cast<int>(std::floor(r.random_unit() * 3.0f)) + 1;
      const int l = static_cast<int>(std::floor(r.random_unit() * 400.0f)) + 50;
      EXPECT_EQ(g.H[A], h) << "lane " << A;
      EXPECT_EQ(g.MUZ[A], muz) << "lane " << A;
      EXPECT_EQ(g.L[A], l) << "lane " << A;
      EXPECT_GE(g.H[A], 3 + dif);
      EXPECT_LE(g.H[A], 6 + dif);
    }
  }
}

TEST_F(GameTest, ScoreCarriesOnlyAfterAWonGame) {
  struct Case {
    Int16 vorn_before, punti_before, punti_after;
    const char* field;
  };
  const Case cases[] = {
      {0, 0, 0, "Punti 000000"},
      {3, 1234, 0, "Punti 000000"},     // the game before was lost: from 0
      {10, 1234, 1234, "Punti 001234"},  // won: the score goes on, shown from the start
      {10, 32767, 32767, "Punti 032767"},
  };
  for (const Case& c : cases) {
    VORN = c.vorn_before;
    PUNTI = c.punti_before;
    start();
    EXPECT_EQ(PUNTI, c.punti_after);
    EXPECT_EQ(VORN, 0);
    EXPECT_EQ(row_text(23, 3, 14), c.field);
    EXPECT_EQ(fg(23, 14), 13);
  }
}

TEST_F(GameTest, FifthScoreIsReadAndRounded) {
  const std::pair<const char*, Int16> cases[] = {{" 0", 0}, {" 250", 250}, {"-40", -40}, {" 98.5", 98}, {" 99.5", 100}};
  for (const auto& [text, value] : cases) {
    auto rows = testing::default_scores();
    rows[4].second = text;
    testing::write_file(dir.path() / "score.max", testing::score_file(rows));
    start();
    EXPECT_EQ(SCORE, value) << text;
  }
}

TEST_F(GameTest, ScoreFileMissingOrShortIsFatal) {
  std::filesystem::remove(dir.path() / "score.max");
  try {
    start();
    FAIL() << "no fatal error";
  } catch (const Fatal& f) {
    EXPECT_EQ(f.message, "File not found");
  }
  auto rows = testing::default_scores();
  rows.pop_back();
  testing::write_file(dir.path() / "score.max", testing::score_file(rows));
  try {
    start();
    FAIL() << "no fatal error";
  } catch (const Fatal& f) {
    EXPECT_EQ(f.message, "Input past end of file");
  }
}

// ---- pace -------------------------------------------------------------------

TEST_F(GameTest, LaneStepLastsItsSpanAndAKeyCutsItShortOnlyWhenFast) {
  Game& g = start();
  calm(g, {1, 2, 3, 1, 2, 3});

  BEP = kBepSlow;
  double t0 = host.t();
  step(g, 1);
  EXPECT_DOUBLE_EQ(host.t() - t0, kLaneStepMs);
  t0 = host.t();
  step(g, 2, keys::kLeft);
  EXPECT_DOUBLE_EQ(host.t() - t0, kLaneStepMs);

  BEP = kBepFast;
  t0 = host.t();
  step(g, 3);
  EXPECT_DOUBLE_EQ(host.t() - t0, kLaneStepMs);
  t0 = host.t();
  step(g, 4, keys::kLeft);
  EXPECT_DOUBLE_EQ(host.t() - t0, 0.0);
  t0 = host.t();
  host.type_at(t0 + 5, keys::kLeft);
  step(g, 5);
  EXPECT_DOUBLE_EQ(host.t() - t0, 5.0);
  EXPECT_EQ(g.XX, keys::kLeft);
}

TEST_F(GameTest, OneKeyPerLaneStepTheRestWait) {
  Game& g = start();
  calm(g, {1, 2, 3, 1, 2, 3});
  pc.keyboard().push(keys::kDown);
  pc.keyboard().push(keys::kDown);
  step(g, 1);
  EXPECT_EQ(g.JJ, 2);
  EXPECT_EQ(pc.keyboard().size(), 1u);
  step(g, 2);
  EXPECT_EQ(g.JJ, 3);
}

// ---- keys -------------------------------------------------------------------

TEST_F(GameTest, SelectionKeysMoveTheArrowAndWrap) {
  struct Case {
    int from;
    std::string key;
    int to;
  };
  const Case cases[] = {
      {1, keys::kUp, 6},   {6, keys::kDown, 1}, {3, keys::kDown, 4}, {3, keys::kUp, 2},
      {3, "P", 4},         {3, "H", 2},         {1, "H", 6},         {6, "P", 1},
      {3, "p", 3},         {3, "h", 3},         {3, keys::kLeft, 3}, {3, "S", 3},
  };
  for (const Case& c : cases) {
    Game& g = start();
    calm(g, {1, 2, 3, 1, 2, 3});
    pc.put_image(597, 2, g.SPAZ);
    select(g, c.from);
    pc.put_image(597, lane_y(c.from), g.FREC);
    step(g, 1, c.key);
    EXPECT_EQ(g.JJ, c.to) << "from " << c.from << " key " << c.key;
    EXPECT_EQ(g.QQ, lane_y(c.to));
    EXPECT_EQ(pixel(597, lane_y(c.to)), kArrowColour);
    if (c.to != c.from) {
      EXPECT_EQ(pixel(597, lane_y(c.from)), kBlankColour);
    }
  }
}

TEST_F(GameTest, OnlySmallSAndATurnTheSoundOffAndOn) {
  const std::pair<std::string, Int16> cases[] = {{"s", 1}, {"S", 0}, {"A", 0}};
  for (const auto& [key, sou] : cases) {
    SOU = 0;
    Game& g = start();
    calm(g, {1, 2, 3, 1, 2, 3});
    step(g, 1, key);
    EXPECT_EQ(SOU, sou) << key;
  }
  SOU = 1;
  Game& g = start();
  calm(g, {1, 2, 3, 1, 2, 3});
  step(g, 1, "A");
  EXPECT_EQ(SOU, 1);
  step(g, 2, "a");
  EXPECT_EQ(SOU, 0);
}

TEST_F(GameTest, EnterStepsTheSelectedSymbolAndWrapsPastVV) {
  struct Case {
    Int16 vv;
    int before, after;
  };
  const Case cases[] = {{3, 1, 2}, {3, 3, 1}, {5, 3, 4}, {5, 5, 1}, {10, 9, 10}, {10, 10, 1}};
  for (const Case& c : cases) {
    Game& g = start();
    g.VV = c.vv;
    calm(g, {1, 2, 3, 1, 2, 3});
    select(g, 4);
    g.MUZ[4] = static_cast<Int16>(c.before);
    step(g, 1, keys::kEnter);
    EXPECT_EQ(g.MUZ[4], c.after) << "VV " << c.vv << " from " << c.before;
  }
}

TEST_F(GameTest, EnterClicksOnlyWithTheSoundOn) {
  Game& g = start();
  calm(g, {1, 2, 3, 1, 2, 3});
  step(g, 1, keys::kEnter);
  EXPECT_EQ(count("\"text\":\"L50O5c\""), 1u);
  SOU = 1;
  step(g, 2, keys::kEnter);
  EXPECT_EQ(count("\"text\":\"L50O5c\""), 1u);
}

// ---- motion -----------------------------------------------------------------

TEST_F(GameTest, ObjectsTurnOnlyPastTheEnds) {
  struct Case {
    int l, h, drawn_at;
    int turn;  // 0 none, +1 now moving right, -1 now moving left
  };
  const Case cases[] = {
      {45, -7, 41, +1}, {48, -7, 41, 0}, {45, -4, 41, 0}, {44, -4, 41, +1},
      {496, 4, 500, 0}, {497, 4, 500, -1}, {200, 6, 206, 0}, {200, -6, 194, 0},
  };
  for (const Case& c : cases) {
    Game& g = start();
    g.VV = 4;  // VV / 3 is not whole
    calm(g, {1, 2, 3, 1, 2, 3});
    g.MUZ[2] = 4;
    g.L[2] = static_cast<Int16>(c.l);
    g.H[2] = static_cast<Int16>(c.h);
    pc.random().set_state(0x123456);
    Random r;
    r.set_state(0x123456);
    step(g, 2);
    EXPECT_EQ(g.L[2], c.drawn_at) << c.l << " " << c.h;
    if (c.turn == 0) {
      EXPECT_EQ(g.H[2], c.h);
      EXPECT_EQ(g.MUZ[2], 4);
      EXPECT_EQ(pc.random().state(), 0x123456u);  // no draw at all
    } else {
      const int symbol = static_cast<int>(std::floor(r.random_unit() * 4.0f)) + 1;
      const float v = r.random_unit() * 3.0f + 4.0f / 3.0f;
      const int size = static_cast<int>(std::floor(v)) + 3 + DIF;
      EXPECT_EQ(g.MUZ[2], symbol);
      EXPECT_EQ(g.H[2], c.turn * size);
    }
    // Drawn where it now stands, in the same lane step.
    EXPECT_EQ(pixel(c.drawn_at, lane_y(2)), g.MUZ[2]);
    EXPECT_EQ(pixel(c.drawn_at + 42, lane_y(2) + 27), g.MUZ[2]);
    EXPECT_EQ(pixel(c.drawn_at + 43, lane_y(2)), kFloorColour);
    EXPECT_EQ(pixel(c.drawn_at - 1, lane_y(2)), kFloorColour);
  }
}

TEST_F(GameTest, TurnStepUsesTheRealThirdOfVV) {
  // A draw whose three times has a fraction of at least two thirds: with
  // VV = 4 it gains one more pixel than 4 \ 3 would give.
  std::uint32_t state = 1;
  float second = 0;
  for (;; ++state) {
    Random r;
    r.set_state(state);
    r.random_unit();
    second = r.random_unit();
    const float three = second * 3.0f;
    if (three - std::floor(three) > 0.7f) break;
  }
  Game& g = start();
  g.VV = 4;
  calm(g, {1, 2, 3, 1, 2, 3});
  g.L[1] = 42;
  g.H[1] = -5;
  pc.random().set_state(state);
  step(g, 1);
  EXPECT_EQ(g.H[1], static_cast<int>(std::floor(second * 3.0f)) + 2 + 3 + DIF);
}

TEST_F(GameTest, CompletedSymbolsAreStruckThrough) {
  Game& g = start();
  calm(g, {1, 2, 3, 1, 2, 3});
  g.KK[2] = 1;
  step(g, 2);
  const int x = g.L[2], y = lane_y(2);
  EXPECT_EQ(pixel(x + 3, y + 1), 11);
  EXPECT_EQ(pixel(x + 39, y + 24), 11);
  EXPECT_EQ(pixel(x + 39, y + 1), 2);  // one diagonal, not a box
  EXPECT_EQ(pixel(x + 3, y + 24), 2);
  step(g, 3);
  EXPECT_EQ(pixel(g.L[3] + 3, lane_y(3) + 1), 3);
}

TEST_F(GameTest, EscEndsAfterTheObjectIsDrawnBeforeTheFloorRepair) {
  Game& g = start();
  calm(g, {1, 2, 3, 1, 2, 3});
  g.KK[3] = 1;
  // Black out where the repair tiles would go.
  const int x = g.L[3] + g.H[3], y = lane_y(3);
  pc.put_image(x + 43, y, g.SPAZ);
  pc.put_image(x - 41, y, g.SPAZ);
  EXPECT_FALSE(step(g, 3, keys::kEsc));
  EXPECT_EQ(pixel(x, y), 3);
  EXPECT_EQ(pixel(x + 3, y + 1), 11);
  EXPECT_EQ(pixel(x + 50, y + 5), kBlankColour);
  EXPECT_EQ(pixel(x - 41, y + 5), kBlankColour);
}

// ---- pairs and rewards ------------------------------------------------------

TEST_F(GameTest, PairRewardsAndTheirTunes) {
  struct Case {
    std::array<int, 6> before;  // lane 1 selected: Enter adds one to its symbol
    Int16 dif, sou;
    int points;
    const char* tune;
  };
  const Case cases[] = {
      {{1, 2, 3, 1, 2, 3}, 1, 0, 0, nullptr},  // one pair: nothing
      {{1, 2, 3, 3, 1, 2}, 1, 0, 20, "L40abcd"},
      {{1, 2, 3, 3, 1, 2}, 3, 0, 60, "L40abcd"},
      {{1, 2, 2, 2, 1, 3}, 1, 0, 60, "L40abcde"},
      {{1, 2, 2, 2, 1, 3}, 2, 0, 70, "L40abcde"},
      {{1, 2, 2, 2, 2, 1}, 2, 0, 140, "L40ababababab"},
      {{1, 2, 2, 2, 2, 1}, 3, 1, 160, nullptr},  // sound off: the points all the same
  };
  for (const Case& c : cases) {
    DIF = c.dif;
    SOU = c.sou;
    host.events.clear();
    Game& g = start();
    calm(g, c.before);
    PUNTI = 0;
    step(g, 1, keys::kEnter);
    EXPECT_EQ(PUNTI, c.points) << "DIF " << c.dif;
    const std::vector<std::string> tunes = host.with("\"event\":\"tune\"");
    if (c.tune) {
      ASSERT_EQ(tunes.size(), 2u);
      EXPECT_NE(tunes[0].find("\"L50O5c\""), std::string::npos);  // the click comes first
      EXPECT_NE(tunes[1].find("\"" + std::string(c.tune) + "\""), std::string::npos);
    } else {
      EXPECT_EQ(tunes.size(), c.sou == 0 ? 1u : 0u);
    }
    EXPECT_EQ(g.RAC, 0);
  }
}

TEST_F(GameTest, PairsAreCountedOncePerSweep) {
  Game& g = start();
  DIF = 1;
  // After the first Enter: 2 2 3 3 1 2, two new pairs.
  calm(g, {1, 2, 3, 3, 1, 2});
  step(g, 1, keys::kEnter);
  EXPECT_EQ(PUNTI, 20);
  EXPECT_EQ(g.PP, (std::array<Int16, 7>{0, 1, 0, 1, 0, 0, 0}));
  // Three more presses in the same sweep break lane 1's pair and make it again.
  step(g, 2, keys::kEnter);  // 3
  step(g, 3, keys::kEnter);  // 1
  step(g, 4, keys::kEnter);  // 2: the pair of lanes 1 and 2 again
  EXPECT_EQ(g.MUZ[1], 2);
  EXPECT_EQ(PUNTI, 20);
  // The next sweep sees every equal pair again.
  g.clear_pairs();
  g.MUZ[5] = 2;
  step(g, 5, keys::kEnter);  // 3 2 3 3 2 2: pairs 3-4 and 5-6
  EXPECT_EQ(PUNTI, 40);
}

TEST_F(GameTest, EqualSymbolsWithoutEnterCountForNothing) {
  // A random state whose next symbol is 2: lane 3 turns at the left end into
  // the symbol the other five show.
  std::uint32_t state = 1;
  for (;; ++state) {
    Random r;
    r.set_state(state);
    if (static_cast<int>(std::floor(r.random_unit() * 3.0f)) + 1 == 2) break;
  }
  Game& g = start();
  calm(g, {2, 2, 3, 2, 2, 2});
  g.L[3] = 42;
  g.H[3] = -5;
  step(g, 1);
  step(g, 2, keys::kDown);
  pc.random().set_state(state);
  step(g, 3);
  EXPECT_EQ(g.MUZ[3], 2);
  for (int lane = 4; lane <= 6; ++lane) step(g, lane);
  EXPECT_EQ(PUNTI, 0);
  EXPECT_EQ(g.PP, (std::array<Int16, 7>{}));
  EXPECT_EQ(VORN, 0);
}

TEST_F(GameTest, SecondPressSextetWaitsForALaterSweep) {
  Game& g = start();
  g.VV = 3;
  calm(g, {1, 2, 2, 2, 1, 3});
  step(g, 1, keys::kEnter);  // 2 2 2 2 1 3: three pairs
  EXPECT_EQ(PUNTI, 60);
  g.MUZ[5] = 2;
  g.MUZ[6] = 2;
  step(g, 2, keys::kEnter);  // 3 2 2 2 2 2: pairs 4-5 and 5-6 are new
  EXPECT_EQ(PUNTI, 80);
  step(g, 3, keys::kEnter);  // 1
  step(g, 4, keys::kEnter);  // 2: all six equal, but only pair 1-2 is new
  EXPECT_EQ(VORN, 0);
  EXPECT_EQ(PUNTI, 80);
  g.clear_pairs();
  g.MUZ[1] = 1;
  step(g, 5, keys::kEnter);  // 2 2 2 2 2 2 in a new sweep: the sextet
  EXPECT_EQ(VORN, 1);
}

// ---- sextets ----------------------------------------------------------------

TEST_F(GameTest, SextetPointsColourStarsAndToneSweep) {
  struct Case {
    int symbol, colour, tones;
  };
  const Case cases[] = {{1, 10, 102}, {2, 11, 114}, {3, 12, 96}, {4, 12, 84}, {5, 12, 72},
                        {6, 13, 66},  {7, 14, 66},  {8, 14, 66}, {9, 14, 54}, {10, 15, 54}};
  const int base[] = {0, 60, 160, 260, 360, 460, 560, 660, 760, 960, 1260};
  const char* freq_step[] = {"", "80", "100", "120", "140", "150", "170", "190", "200", "210", "230"};
  for (Int16 dif : {Int16(1), Int16(3)}) {
    for (const Case& c : cases) {
      DIF = dif;
      VORN = 0;
      host.events.clear();
      Game& g = start();
      g.VV = 10;
      std::array<int, 6> s;
      s.fill(c.symbol);
      s[0] = c.symbol == 1 ? 10 : c.symbol - 1;
      calm(g, s);
      PUNTI = 0;
      step(g, 1, keys::kEnter);
      const int points = 40 * dif + base[c.symbol];
      EXPECT_EQ(PUNTI, points) << "symbol " << c.symbol;
      EXPECT_EQ(VORN, 1);
      EXPECT_EQ(g.KK[c.symbol], 1);
      EXPECT_EQ(count("\"event\":\"tone\""), static_cast<std::size_t>(c.tones)) << "symbol " << c.symbol;
      // The sweep begins one step up and climbs by the symbol's step.
      const auto tones = host.with("\"event\":\"tone\"");
      ASSERT_FALSE(tones.empty());
      EXPECT_NE(tones[0].find(std::string("\"hz\":") + freq_step[c.symbol] + ","), std::string::npos);

      std::string message = CART[c.symbol] + " " + std::to_string(points) + " Punti";
      message.resize(21, ' ');
      EXPECT_EQ(row_text(23, 59, 79), message);
      for (int col = 59; col <= 79; ++col) EXPECT_EQ(fg(23, col), c.colour) << "symbol " << c.symbol;
      EXPECT_EQ(row_text(23, 53, 55), " 1 ");
      EXPECT_EQ(fg(23, 54), c.colour);
      // The score field takes the message colour.
      EXPECT_EQ(fg(23, 14), c.colour);
      for (int j = 1; j <= 6; ++j) EXPECT_EQ(pixel(g.L[j] + 1, lane_y(j) + 1), kStarColour) << "lane " << j;
      EXPECT_EQ(g.MJ, 0);
      EXPECT_EQ(g.F, 0);
    }
  }
}

TEST_F(GameTest, SextetOfACompletedSymbolShowsGreyAndKeepsTheCount) {
  Game& g = start();
  g.VV = 10;
  g.KK[7] = 1;
  VORN = 4;
  calm(g, {6, 7, 7, 7, 7, 7});
  step(g, 1, keys::kEnter);
  EXPECT_EQ(PUNTI, 700);
  EXPECT_EQ(VORN, 4);
  EXPECT_EQ(fg(23, 59), 7);
  EXPECT_EQ(fg(23, 14), 7);
  EXPECT_EQ(count("\"event\":\"tone\""), 66u);
  EXPECT_EQ(g.TP, 3);
}

TEST_F(GameTest, TimeBonusIsARunningTotal) {
  Game& g = start();
  g.VV = 10;
  g.TEMP = 3;
  calm(g, {10, 1, 1, 1, 1, 1});
  step(g, 1, keys::kEnter);  // Fiori: bonus step 1
  EXPECT_EQ(g.TP, 1);
  EXPECT_EQ(g.TEMP, 4);
  g.clear_pairs();
  g.TEMP = 2;
  calm(g, {3, 4, 4, 4, 4, 4});
  step(g, 2, keys::kEnter);  // Candele: bonus step 2, the bar gains the whole total
  EXPECT_EQ(g.TP, 3);
  EXPECT_EQ(g.TEMP, 5);
  g.clear_pairs();
  g.TEMP = 9;
  calm(g, {4, 5, 5, 5, 5, 5});
  step(g, 3, keys::kEnter);
  EXPECT_EQ(g.TP, 5);
  EXPECT_EQ(g.TEMP, 9);
}

TEST_F(GameTest, SextetWithSoundOffDrawsTheStarsSilently) {
  SOU = 1;
  Game& g = start();
  calm(g, {1, 2, 2, 2, 2, 2});
  step(g, 1, keys::kEnter);
  EXPECT_EQ(VORN, 1);
  EXPECT_EQ(count("\"event\":\"tone\""), 0u);
  EXPECT_EQ(count("\"event\":\"tune\""), 0u);
  for (int j = 1; j <= 6; ++j) EXPECT_EQ(pixel(g.L[j] + 1, lane_y(j) + 1), kStarColour);
}

TEST_F(GameTest, SoundBlasterPlaysAVoiceAfterOneGroupOfStars) {
  const std::pair<Int16, const char*> cards[] = {{1, "vplay /q"}, {2, "play /q"}};
  const char* voices[] = {"", " bouree", " vorna", " vornb", " vornc", " vornd", " vorne"};
  for (const auto& [card, prefix] : cards) {
    for (int symbol : {1, 5}) {
      SBLA = card;
      SCHEDA = prefix;
      host.events.clear();
      Game& g = start();
      EXPECT_EQ(g.LX, 1);
      g.VV = 10;
      std::array<int, 6> s;
      s.fill(symbol);
      s[0] = symbol == 1 ? 10 : symbol - 1;
      calm(g, s);
      const std::uint32_t before = pc.random().state();
      step(g, 1, keys::kEnter);
      EXPECT_EQ(VORN, 1);
      EXPECT_EQ(count("\"event\":\"tone\""), 0u);
      Random r;
      r.set_state(before);
      const int sx = static_cast<int>(std::floor(r.random_unit() * 6.0f)) + 1;
      const auto commands = host.with("\"event\":\"command\"");
      ASSERT_EQ(commands.size(), 1u);
      EXPECT_NE(commands[0].find(std::string("\"line\":\"") + prefix + voices[sx] + "\""), std::string::npos)
          << commands[0];
    }
  }
}

TEST_F(GameTest, ScoreStopsAt32767) {
  DIF = 3;
  Game& g = start();
  g.VV = 10;
  calm(g, {9, 10, 10, 10, 10, 10});
  PUNTI = 32000;
  step(g, 1, keys::kEnter);
  EXPECT_EQ(PUNTI, 32767);
  EXPECT_EQ(row_text(23, 3, 14), "Punti 032767");
  g.clear_pairs();
  calm(g, {1, 2, 3, 3, 1, 2});
  step(g, 2, keys::kEnter);
  EXPECT_EQ(PUNTI, 32767);
}

TEST_F(GameTest, ScoreFieldTakesTheColourSetLast) {
  Game& g = start();
  calm(g, {1, 2, 3, 1, 2, 3});
  PUNTI = 5;
  ASSERT_TRUE(g.sweep_start());
  step(g, 1);
  EXPECT_EQ(row_text(23, 3, 14), "Punti 000005");
  EXPECT_EQ(fg(23, 14), 10);  // the time bar's
  g.KK[2] = 1;
  step(g, 2);
  EXPECT_EQ(fg(23, 14), 11);  // the strike-through's
  step(g, 3);
  EXPECT_EQ(fg(23, 14), 11);
}

TEST_F(GameTest, WinComesAtTheLaneStepAfterTheTenthSymbol) {
  Game& g = start();
  g.VV = 10;
  for (int k = 1; k <= 9; ++k) g.KK[k] = 1;
  VORN = 9;
  calm(g, {9, 10, 10, 10, 10, 10});
  EXPECT_TRUE(step(g, 1, keys::kEnter));
  EXPECT_EQ(VORN, 10);
  EXPECT_EQ(row_text(23, 53, 56), " 10 ");
  // The next lane step draws its object, strikes it through, and ends.
  const int x = g.L[2] + g.H[2], y = lane_y(2);
  pc.put_image(x + 43, y, g.SPAZ);
  host.events.clear();
  EXPECT_FALSE(step(g, 2, keys::kEnter));
  EXPECT_EQ(pixel(x, y), 10);  // drawn, and now crossed out
  EXPECT_EQ(pixel(x + 3, y + 1), 11);
  EXPECT_EQ(pixel(x + 50, y + 5), kBlankColour);
  EXPECT_EQ(count("\"event\":\"tune\""), 0u);  // no click
}

// ---- the clock and the time-up ---------------------------------------------

TEST_F(GameTest, TimeRunsOutAfterNineUnitsOfSweeps) {
  const std::pair<Int16, int> cases[] = {{1, 495}, {2, 450}, {3, 405}};
  for (const auto& [dif, sweeps] : cases) {
    DIF = dif;
    host.events.clear();
    Game& g = start();
    int n = 0;
    for (;;) {
      ++n;
      if (!g.sweep_start()) break;
      if (n == 2) {
        EXPECT_EQ(row_text(23, 24, 33), std::string(9, kFull) + kShade);
      }
      if (n == 60 - 5 * dif + 1) {
        EXPECT_EQ(row_text(23, 24, 33), std::string(8, kFull) + std::string(2, kShade));
      }
      for (int lane = 1; lane <= 6; ++lane) ASSERT_TRUE(g.lane_step(static_cast<Int16>(lane_y(lane))));
      g.clear_pairs();
    }
    EXPECT_EQ(n, sweeps) << "DIF " << dif;
    EXPECT_EQ(g.VV, 3 + (sweeps - 1) / 120);
    EXPECT_EQ(row_text(23, 24, 33), std::string(10, kShade));
    EXPECT_EQ(fg(23, 24), 10);
    EXPECT_EQ(row_text(23, 59, 78), "Tempo scaduto!!!    ");
    EXPECT_EQ(fg(23, 59), 14);
    const auto tones = host.with("\"event\":\"tone\"");
    ASSERT_EQ(tones.size(), 19u);
    for (int i = 0; i < 19; ++i)
      EXPECT_NE(tones[i].find("\"hz\":" + std::to_string(1000 - 50 * i) + ","), std::string::npos) << tones[i];
    EXPECT_EQ(count("\"event\":\"tune\""), 0u);
  }
}

TEST_F(GameTest, TimeUpWithSoundOffOrACardPausesInstead) {
  struct Case {
    Int16 sou, sbla;
    const char* scheda;
    const char* command;
  };
  const Case cases[] = {{1, 0, "", nullptr}, {0, 1, "vplay /q", "vplay /q scad"}, {1, 2, "play /q", "play /q scad"}};
  for (const Case& c : cases) {
    SOU = c.sou;
    SBLA = c.sbla;
    SCHEDA = c.scheda;
    host.events.clear();
    Game& g = start();
    g.TEMP = 1;
    g.CONT = static_cast<Int16>(60 - 5 * DIF - 1);
    EXPECT_FALSE(g.sweep_start());
    EXPECT_EQ(count("\"event\":\"tone\""), 0u);
    EXPECT_EQ(count("\"text\":\"P1P40\""), 1u);
    const auto commands = host.with("\"event\":\"command\"");
    if (c.command) {
      ASSERT_EQ(commands.size(), 1u);
      EXPECT_NE(commands[0].find(std::string("\"") + c.command + "\""), std::string::npos);
    } else {
      EXPECT_TRUE(commands.empty());
    }
  }
}

TEST_F(GameTest, SymbolsInPlayGrowEvery120SweepsUpToTen) {
  Game& g = start();
  g.TEMP = 9;
  for (int n = 1; n <= 1000; ++n) {
    g.TEMP = 9;  // keep the clock from ending the game
    ASSERT_TRUE(g.sweep_start());
    if (n == 119) {
      EXPECT_EQ(g.VV, 3);
    }
    if (n == 120) {
      EXPECT_EQ(g.VV, 4);
    }
    if (n == 839) {
      EXPECT_EQ(g.VV, 9);
    }
    if (n == 840) {
      EXPECT_EQ(g.VV, 10);
    }
  }
  EXPECT_EQ(g.VV, 10);
}

// ---- whole games through GIOCO ---------------------------------------------

TEST_F(GameTest, GiocoLeftRunningEndsByTimeAndHandsBack) {
  DIF = 1;
  GIOCO(pc, SOU, DIF, SCORE, PUNTI, VORN, MAXI, CART, SBLA);
  // 494 whole sweeps of six lane steps, then the falling tones.
  EXPECT_GE(host.t(), 494 * 6 * kLaneStepMs);
  EXPECT_LT(host.t(), 494 * 6 * kLaneStepMs + 3000);  // and about two seconds of tones
  EXPECT_EQ(PUNTI, 0);
  EXPECT_EQ(VORN, 0);
  EXPECT_EQ(MAXI, 10);
  EXPECT_EQ(SCORE, 100);
  EXPECT_EQ(pc.screen().mode(), 8);
  EXPECT_EQ(row_text(23, 59, 78), "Tempo scaduto!!!    ");
}

TEST_F(GameTest, GiocoEndsAtEscAndKeepsTheSoundSwitch) {
  host.type_at(100, "s");
  host.type_at(200, keys::kEsc);
  GIOCO(pc, SOU, DIF, SCORE, PUNTI, VORN, MAXI, CART, SBLA);
  EXPECT_EQ(SOU, 1);
  EXPECT_LT(host.t(), 250.0);
  EXPECT_EQ(current_place(), "VORN");
}

}  // namespace
}  // namespace vorn
