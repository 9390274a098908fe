// One game: set-up, the sweep, the lane step, rewards, sextets and the ends.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "screens/game.hpp"
#include "screens/pace.hpp"
#include "game_fixture.hpp"
#include "machine/fatal.hpp"
#include "machine/keyboard.hpp"
#include "machine/pc.hpp"
#include "machine/random.hpp"
#include "screens/session.hpp"

namespace vorn {
namespace {

using testing::kArrowColour;
using testing::kBlankColour;
using testing::kFloorColour;
using testing::kStarColour;
using testing::TestHost;
using testing::Workdir;

// Both are code page 437 characters, a full block and a shade, and make up the time bar. As plain
// char they compare directly with row_text(), which casts each cell to char as well.
constexpr char kFull = '\xDB';
constexpr char kShade = '\xB1';

// Lanes count from 1 and are 28 pixels high: lane 1 starts at y 2, lane 2 at 30, lane 6 at 2 + 28
// * 5 = 142.
int lane_y(int lane) { return 2 + 28 * (lane - 1); }

// Runs a Game on a PC whose host is a TestHost, so time, keys and sound are all scripted or
// recorded. A test calls start(), usually freezes the lanes with calm(), writes the fields it
// needs straight into Game or Session, then advances one lane at a time with step(). What it
// checks comes from three places: the fields, the screen, and the list of events the host kept.
class GameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Entry 0 is a filler, so that a symbol number from 1 to 10 indexes its own name.
    session.object_names = {"", "Fiori", "Casa", "Dado", "Candele", "Posate", "Maschera", "Ombrello", "Occhiali", "Luna", "Colonna"};
  }

  // May be called repeatedly within one test. Each call replaces the Game, but the session, the
  // screen and the host's events live on, so a loop over cases must reset whatever the previous
  // case left there.
  Game& start() {
    game = std::make_unique<Game>(pc, session);
    game->setup();
    return *game;
  }

  // Every object mid-track with a small step, so that none turns while a test runs.
  static void calm(Game& g, const std::array<int, 6>& symbols) {
    // Lane 1 gets 150 and lane 6 gets 400, far from the turning points near 41 and 500 at one
    // pixel a step. Pair flags and completed symbols are left alone, so a test that reuses a game
    // calls clear_pairs() itself.
    for (int j = 1; j <= 6; ++j) {
      g.lanes[j].position = static_cast<Int16>(100 + 50 * j);
      g.lanes[j].step = 1;
      g.lanes[j].symbol = static_cast<Int16>(symbols[j - 1]);
    }
  }

  // One lane step that moves lane `lane`, with `key` waiting (empty: none).
  bool step(Game& g, int lane, const std::string& key = "") {
    // The key joins the end of the queue, so keys already waiting are read before it.
    if (!key.empty()) pc.keyboard().push(key);
    // lane_step() is told the lane by its y, while moving_lane holds the number of the lane
    // before. A test that goes through sweep_start() and takes the lanes in order need not set it.
    g.moving_lane = static_cast<float>(lane - 1);
    return g.lane_step(static_cast<Int16>(lane_y(lane)));
  }

  // The lanes' pair flags, index 0 unused.
  static std::array<bool, 7> paired(const Game& g) {
    std::array<bool, 7> flags{};
    for (std::size_t j = 1; j <= 6; ++j) flags[j] = g.lanes[j].paired;
    return flags;
  }

  // Number and y describe the same arrow and must change together. Nothing is drawn here, so a
  // test that looks at the arrow's pixels has to put the pictures on the screen itself.
  void select(Game& g, int lane) {
    g.selected_lane = static_cast<Int16>(lane);
    g.arrow_y = static_cast<Int16>(lane_y(lane));
  }

  // Columns count from 1 and both ends are included: 3 to 14 gives the twelve characters of "Punti
  // 000000".
  std::string row_text(int row, int from, int to) const {
    std::string s;
    for (int c = from; c <= to; ++c) s += static_cast<char>(pc.screen().cell(row, c).ch);
    return s;
  }
  int fg(int row, int column) const { return pc.screen().cell(row, column).fg; }
  int pixel(int x, int y) const { return pc.screen().pixel(x, y); }
  // Counts the recorded events that contain the text. Events pile up until host.events.clear(), so
  // a count covers everything since then.
  std::size_t count(std::string_view text) const { return host.with(text).size(); }

  // The order of these members matters: pc is built from host and dir, and game from pc and
  // session. Destruction runs the other way, so the game goes before what it refers to.
  Workdir dir;
  TestHost host;
  PC pc{host, dir.path()};
  Session session = [] {
    Session s;
    s.difficulty = 1;
    return s;
  }();
  std::unique_ptr<Game> game;
};

// ---- set-up ---------------------------------------------------------------

TEST_F(GameTest, SetUpDrawsFloorStatusLineAndArrowButNoObject) {
  Game& g = start();
  EXPECT_EQ(pc.screen().mode(), 8);
  EXPECT_EQ(session.score_to_beat, 100);  // the fifth record
  EXPECT_EQ(session.objects_in_list, 10);
  EXPECT_EQ(g.symbols_in_play, 3);
  EXPECT_EQ(g.time_left, 9);
  EXPECT_EQ(g.selected_lane, 1);
  EXPECT_EQ(g.arrow_y, 2);
  EXPECT_EQ(g.star_runs, 6);

  // Columns 24 to 33, after "Tempo", are still blank, because the time bar is first drawn by
  // sweep_start().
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
    // This point lies inside the 43 by 28 pixels the object will cover, so floor colour here
    // proves that set-up placed the object without drawing it.
    EXPECT_EQ(pixel(g.lanes[j].position + 20, lane_y(j) + 10), kFloorColour);
  }
  EXPECT_EQ(pixel(597, 2), kArrowColour);
  EXPECT_EQ(pixel(597, 30), 0);
}

TEST_F(GameTest, ObjectsArePlacedWithTheirDrawsInOrder) {
  for (Int16 difficulty = 1; difficulty <= 3; ++difficulty) {
    session.difficulty = difficulty;
    host.clock = {9, 30, 15, 50};
    Random r;
    // The copy takes over the generator's state before seeding it with the same clock time, so it
    // matches the game's generator whatever seeding does with the old state. It has to happen
    // before start(), which makes the draws.
    r.set_state(pc.random().state());
    r.seed_random(pc.seconds_since_midnight());
    Game& g = start();
    for (int A = 1; A <= 6; ++A) {
      // Three draws per lane, in the order step, symbol, position. At difficulty 1 the step is 4
      // to 7; the symbol is 1 to 3, the three in play at the start; the position is 50 to 449.
      // Swapping two draws would shift every later value.
      const int h = static_cast<int>(std::floor(r.random_unit() * 4.0f)) + 3 + difficulty;
      const int muz = static_cast<int>(std::floor(r.random_unit() * 3.0f)) + 1;
      const int l = static_cast<int>(std::floor(r.random_unit() * 400.0f)) + 50;
      EXPECT_EQ(g.lanes[A].step, h) << "lane " << A;
      EXPECT_EQ(g.lanes[A].symbol, muz) << "lane " << A;
      EXPECT_EQ(g.lanes[A].position, l) << "lane " << A;
      EXPECT_GE(g.lanes[A].step, 3 + difficulty);
      EXPECT_LE(g.lanes[A].step, 6 + difficulty);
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
    // Set-up takes objects_completed as the result of the previous game, where 10 means won, and
    // then clears it. Both fields must therefore be written before start().
    session.objects_completed = c.vorn_before;
    session.points = c.punti_before;
    start();
    EXPECT_EQ(session.points, c.punti_after);
    EXPECT_EQ(session.objects_completed, 0);
    EXPECT_EQ(row_text(23, 3, 14), c.field);
    EXPECT_EQ(fg(23, 14), 13);
  }
}

TEST_F(GameTest, FifthScoreIsReadAndRounded) {
  // Halves go to the even neighbour: 98.5 becomes 98, but 99.5 becomes 100. Rounding halves up
  // would give 99 for the first.
  const std::pair<const char*, Int16> cases[] = {{" 0", 0}, {" 250", 250}, {"-40", -40}, {" 98.5", 98}, {" 99.5", 100}};
  for (const auto& [text, value] : cases) {
    auto rows = testing::default_scores();
    rows[4].second = text;
    testing::write_file(dir.path() / "score.max", testing::score_file(rows));
    start();
    EXPECT_EQ(session.score_to_beat, value) << text;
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
  // The score to beat is the fifth row, so a file that is one row short runs out just as that row
  // is read.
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

  // On the slow class a step lasts its full span even with a key already waiting. The left arrow
  // serves as the key throughout because it moves no selection and makes no sound that could blur
  // the timing.
  session.processor = ProcessorClass::Slow;
  double t0 = host.t();
  step(g, 1);
  EXPECT_DOUBLE_EQ(host.t() - t0, kLaneStepMs);
  t0 = host.t();
  step(g, 2, keys::kLeft);
  EXPECT_DOUBLE_EQ(host.t() - t0, kLaneStepMs);

  session.processor = ProcessorClass::Fast;
  t0 = host.t();
  step(g, 3);
  EXPECT_DOUBLE_EQ(host.t() - t0, kLaneStepMs);
  t0 = host.t();
  // A key that is already waiting ends the wait before it begins, so no time passes at all. The
  // next case has the key arrive 5 ms into the step, which then lasts 5 ms.
  step(g, 4, keys::kLeft);
  EXPECT_DOUBLE_EQ(host.t() - t0, 0.0);
  t0 = host.t();
  host.type_at(t0 + 5, keys::kLeft);
  step(g, 5);
  EXPECT_DOUBLE_EQ(host.t() - t0, 5.0);
  EXPECT_EQ(g.key, keys::kLeft);
}

// The slow class reads after its wait, so a key pressed during a lane step is
// answered at that step's end; a recording of an older vorn read it first and
// left such a key for the next step.
TEST_F(GameTest, TheSlowClassAnswersAKeyPressedDuringItsStep) {
  for (const bool key_before_wait : {false, true}) {
    Game& g = start();
    calm(g, {1, 2, 3, 1, 2, 3});
    session.processor = ProcessorClass::Slow;
    session.slow_lane_step = key_before_wait ? SlowLaneStep::KeyBeforeWait : SlowLaneStep::KeyAfterWait;
    const double t0 = host.t();
    // The key arrives 5 ms into lane 1's step. Read after the wait, it moves the arrow to lane 2
    // at once; read before the wait, it is still to come and stays queued for lane 2's step.
    host.type_at(t0 + 5, keys::kDown);
    step(g, 1);
    EXPECT_DOUBLE_EQ(host.t() - t0, kLaneStepMs);
    EXPECT_EQ(g.selected_lane, key_before_wait ? 1 : 2) << key_before_wait;
    // By now both orders agree on lane 2: the key was neither lost nor answered twice.
    step(g, 2);
    EXPECT_EQ(g.selected_lane, 2) << key_before_wait;
  }
}

TEST_F(GameTest, OneKeyPerLaneStepTheRestWait) {
  Game& g = start();
  calm(g, {1, 2, 3, 1, 2, 3});
  pc.keyboard().push(keys::kDown);
  pc.keyboard().push(keys::kDown);
  step(g, 1);
  EXPECT_EQ(g.selected_lane, 2);
  EXPECT_EQ(pc.keyboard().size(), 1u);
  step(g, 2);
  EXPECT_EQ(g.selected_lane, 3);
}

// ---- keys -------------------------------------------------------------------

TEST_F(GameTest, SelectionKeysMoveTheArrowAndWrap) {
  struct Case {
    int from;
    std::string key;
    int to;
  };
  // Capital H and P, the second characters of the PC's extended codes for Up and Down, work like
  // those arrows. Their small forms do nothing, nor do the left arrow and S.
  const Case cases[] = {
      {1, keys::kUp, 6},   {6, keys::kDown, 1}, {3, keys::kDown, 4}, {3, keys::kUp, 2},
      {3, "P", 4},         {3, "H", 2},         {1, "H", 6},         {6, "P", 1},
      {3, "p", 3},         {3, "h", 3},         {3, keys::kLeft, 3}, {3, "S", 3},
  };
  for (const Case& c : cases) {
    Game& g = start();
    calm(g, {1, 2, 3, 1, 2, 3});
    // Set-up has drawn the arrow at lane 1. It is wiped and redrawn at the starting lane, so that
    // a blank there afterwards shows the key handling erased it.
    pc.put_image(597, 2, g.no_arrow);
    select(g, c.from);
    pc.put_image(597, lane_y(c.from), g.arrow);
    step(g, 1, c.key);
    EXPECT_EQ(g.selected_lane, c.to) << "from " << c.from << " key " << c.key;
    EXPECT_EQ(g.arrow_y, lane_y(c.to));
    EXPECT_EQ(pixel(597, lane_y(c.to)), kArrowColour);
    if (c.to != c.from) {
      EXPECT_EQ(pixel(597, lane_y(c.from)), kBlankColour);
    }
  }
}

TEST_F(GameTest, OnlySmallSAndATurnTheSoundOffAndOn) {
  // The number is the expected "sound off" state after the key, starting with the sound on: small
  // s gives 1, while the capitals leave it at 0.
  const std::pair<std::string, Int16> cases[] = {{"s", 1}, {"S", 0}, {"A", 0}};
  for (const auto& [key, sound_off] : cases) {
    session.sound_on = true;
    Game& g = start();
    calm(g, {1, 2, 3, 1, 2, 3});
    step(g, 1, key);
    EXPECT_EQ(session.sound_on, sound_off == 0) << key;
  }
  session.sound_on = false;
  Game& g = start();
  calm(g, {1, 2, 3, 1, 2, 3});
  step(g, 1, "A");
  EXPECT_FALSE(session.sound_on);
  step(g, 2, "a");
  EXPECT_TRUE(session.sound_on);
}

TEST_F(GameTest, EnterStepsTheSelectedSymbolAndWrapsPastVV) {
  struct Case {
    Int16 vv;
    int before, after;
  };
  // The wrap follows the number of symbols in play, not the full list of ten: with 3 in play
  // symbol 3 goes back to 1, with 5 in play it goes on to 4.
  const Case cases[] = {{3, 1, 2}, {3, 3, 1}, {5, 3, 4}, {5, 5, 1}, {10, 9, 10}, {10, 10, 1}};
  for (const Case& c : cases) {
    Game& g = start();
    g.symbols_in_play = c.vv;
    calm(g, {1, 2, 3, 1, 2, 3});
    // Lane 4 is selected while lane 1 moves, which shows that Enter acts on the selected lane and
    // not on the moving one.
    select(g, 4);
    g.lanes[4].symbol = static_cast<Int16>(c.before);
    step(g, 1, keys::kEnter);
    EXPECT_EQ(g.lanes[4].symbol, c.after) << "VV " << c.vv << " from " << c.before;
  }
}

TEST_F(GameTest, EnterClicksOnlyWithTheSoundOn) {
  Game& g = start();
  calm(g, {1, 2, 3, 1, 2, 3});
  step(g, 1, keys::kEnter);
  EXPECT_EQ(count("\"text\":\"L50O5c\""), 1u);
  session.sound_on = false;
  step(g, 2, keys::kEnter);
  EXPECT_EQ(count("\"text\":\"L50O5c\""), 1u);
}

// ---- motion -----------------------------------------------------------------

TEST_F(GameTest, ObjectsTurnOnlyPastTheEnds) {
  struct Case {
    int l, h, drawn_at;
    int turn;  // 0 none, +1 now moving right, -1 now moving left
  };
  // Positions 41 and 500 are still allowed. 48 - 7 = 41 goes on, but 45 - 7 = 38 is past the end:
  // the object is put at 41 and turns. On the right, 496 + 4 = 500 goes on and 497 + 4 = 501 is
  // pulled back to 500.
  const Case cases[] = {
      {45, -7, 41, +1}, {48, -7, 41, 0}, {45, -4, 41, 0}, {44, -4, 41, +1},
      {496, 4, 500, 0}, {497, 4, 500, -1}, {200, 6, 206, 0}, {200, -6, 194, 0},
  };
  for (const Case& c : cases) {
    Game& g = start();
    g.symbols_in_play = 4;  // symbols_in_play / 3 is not whole
    calm(g, {1, 2, 3, 1, 2, 3});
    g.lanes[2].symbol = 4;
    g.lanes[2].position = static_cast<Int16>(c.l);
    g.lanes[2].step = static_cast<Int16>(c.h);
    // Set after start(), whose own draws would otherwise move the generator on. The second
    // generator starts from the same state and predicts the draws of a turn.
    pc.random().set_state(0x123456);
    Random r;
    r.set_state(0x123456);
    step(g, 2);
    EXPECT_EQ(g.lanes[2].position, c.drawn_at) << c.l << " " << c.h;
    if (c.turn == 0) {
      EXPECT_EQ(g.lanes[2].step, c.h);
      EXPECT_EQ(g.lanes[2].symbol, 4);
      EXPECT_EQ(pc.random().state(), 0x123456u);  // no draw at all
    } else {
      // A turn draws the new symbol first and the step size second. With 4 symbols in play the
      // size term runs from 4/3 up to just under 13/3, so its floor is 1 to 4 and the step at
      // difficulty 1 is 5 to 8 pixels.
      const int symbol = static_cast<int>(std::floor(r.random_unit() * 4.0f)) + 1;
      const float v = r.random_unit() * 3.0f + 4.0f / 3.0f;
      const int size = static_cast<int>(std::floor(v)) + 3 + session.difficulty;
      EXPECT_EQ(g.lanes[2].symbol, symbol);
      EXPECT_EQ(g.lanes[2].step, c.turn * size);
    }
    // Drawn where it now stands, in the same lane step.
    EXPECT_EQ(pixel(c.drawn_at, lane_y(2)), g.lanes[2].symbol);
    // The object is 43 pixels wide and 28 high and has the colour of its symbol number. The pixels
    // just outside it must be floor again, or a moving object would leave a trail.
    EXPECT_EQ(pixel(c.drawn_at + 42, lane_y(2) + 27), g.lanes[2].symbol);
    EXPECT_EQ(pixel(c.drawn_at + 43, lane_y(2)), kFloorColour);
    EXPECT_EQ(pixel(c.drawn_at - 1, lane_y(2)), kFloorColour);
  }
}

TEST_F(GameTest, TurnStepUsesTheRealThirdOfVV) {
  // A draw whose three times has a fraction of at least two thirds: with
  // symbols_in_play = 4 it gains one more pixel than 4 \ 3 would give.
  std::uint32_t state = 1;
  float second = 0;
  for (;; ++state) {
    Random r;
    r.set_state(state);
    // The first draw of a turn picks the symbol, so it is thrown away here; the second one sets
    // the step.
    r.random_unit();
    second = r.random_unit();
    const float three = second * 3.0f;
    if (three - std::floor(three) > 0.7f) break;
  }
  Game& g = start();
  g.symbols_in_play = 4;
  calm(g, {1, 2, 3, 1, 2, 3});
  g.lanes[1].position = 42;
  g.lanes[1].step = -5;
  pc.random().set_state(state);
  step(g, 1);
  // The 2 is the whole part of 4/3 plus the carry from the fractions. If the draw gives 1.8, then
  // 1.8 + 1.33 = 3.13 has floor 3, whereas adding a whole 1 would give 2.
  EXPECT_EQ(g.lanes[1].step, static_cast<int>(std::floor(second * 3.0f)) + 2 + 3 + session.difficulty);
}

TEST_F(GameTest, CompletedSymbolsAreStruckThrough) {
  Game& g = start();
  calm(g, {1, 2, 3, 1, 2, 3});
  g.completed[2] = 1;
  step(g, 2);
  const int x = g.lanes[2].position, y = lane_y(2);
  EXPECT_EQ(pixel(x + 3, y + 1), 11);
  EXPECT_EQ(pixel(x + 39, y + 24), 11);
  EXPECT_EQ(pixel(x + 39, y + 1), 2);  // one diagonal, not a box
  EXPECT_EQ(pixel(x + 3, y + 24), 2);
  step(g, 3);
  EXPECT_EQ(pixel(g.lanes[3].position + 3, lane_y(3) + 1), 3);
}

TEST_F(GameTest, EscEndsAfterTheObjectIsDrawnBeforeTheFloorRepair) {
  Game& g = start();
  calm(g, {1, 2, 3, 1, 2, 3});
  g.completed[3] = 1;
  // Black out where the repair tiles would go.
  const int x = g.lanes[3].position + g.lanes[3].step, y = lane_y(3);
  pc.put_image(x + 43, y, g.no_arrow);
  pc.put_image(x - 41, y, g.no_arrow);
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
    Int16 difficulty, sound_off;
    int points;
    const char* tune;
  };
  // The cases fit 20 points times the difficulty for two new pairs, 50 plus 10 times it for three,
  // and 100 plus 20 times it for four. In the fourth row Enter gives 2 2 2 2 1 3, three pairs, so
  // 50 + 10 = 60.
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
    session.difficulty = c.difficulty;
    session.sound_on = c.sound_off == 0;
    host.events.clear();
    Game& g = start();
    calm(g, c.before);
    session.points = 0;
    step(g, 1, keys::kEnter);
    EXPECT_EQ(session.points, c.points) << "difficulty " << c.difficulty;
    const std::vector<std::string> tunes = host.with("\"event\":\"tune\"");
    if (c.tune) {
      ASSERT_EQ(tunes.size(), 2u);
      EXPECT_NE(tunes[0].find("\"L50O5c\""), std::string::npos);  // the click comes first
      EXPECT_NE(tunes[1].find("\"" + std::string(c.tune) + "\""), std::string::npos);
    } else {
      EXPECT_EQ(tunes.size(), c.sound_off == 0 ? 1u : 0u);
    }
    // The count of new pairs is back at zero once the reward is paid, so it cannot add to the next
    // press.
    EXPECT_EQ(g.pairs_made, 0);
  }
}

TEST_F(GameTest, PairsAreCountedOncePerSweep) {
  Game& g = start();
  session.difficulty = 1;
  // After the first Enter: 2 2 3 3 1 2, two new pairs.
  calm(g, {1, 2, 3, 3, 1, 2});
  step(g, 1, keys::kEnter);
  EXPECT_EQ(session.points, 20);
  // Flag j stands for the pair of lanes j and j + 1: 2 2 3 3 1 2 sets flags 1 and 3.
  EXPECT_EQ(paired(g), (std::array<bool, 7>{false, true, false, true, false, false, false}));
  // Three more presses in the same sweep break lane 1's pair and make it again.
  step(g, 2, keys::kEnter);  // 3
  step(g, 3, keys::kEnter);  // 1
  step(g, 4, keys::kEnter);  // 2: the pair of lanes 1 and 2 again
  EXPECT_EQ(g.lanes[1].symbol, 2);
  // Breaking a pair does not clear its flag, so the remade pair counts as already paid.
  // clear_pairs() at the end of the sweep makes it worth points again.
  EXPECT_EQ(session.points, 20);
  // The next sweep sees every equal pair again.
  g.clear_pairs();
  g.lanes[5].symbol = 2;
  step(g, 5, keys::kEnter);  // 3 2 3 3 2 2: pairs 3-4 and 5-6
  EXPECT_EQ(session.points, 40);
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
  // Five lanes already show 2. Lane 3 stands at 42 with step -5, so it reaches 37, turns, and
  // draws a 2 as well. Six equal symbols then stand there, yet no press has had them counted.
  calm(g, {2, 2, 3, 2, 2, 2});
  g.lanes[3].position = 42;
  g.lanes[3].step = -5;
  step(g, 1);
  step(g, 2, keys::kDown);
  pc.random().set_state(state);
  step(g, 3);
  EXPECT_EQ(g.lanes[3].symbol, 2);
  for (int lane = 4; lane <= 6; ++lane) step(g, lane);
  EXPECT_EQ(session.points, 0);
  EXPECT_EQ(paired(g), (std::array<bool, 7>{}));
  EXPECT_EQ(session.objects_completed, 0);
}

TEST_F(GameTest, SecondPressSextetWaitsForALaterSweep) {
  Game& g = start();
  g.symbols_in_play = 3;
  calm(g, {1, 2, 2, 2, 1, 3});
  step(g, 1, keys::kEnter);  // 2 2 2 2 1 3: three pairs
  EXPECT_EQ(session.points, 60);
  g.lanes[5].symbol = 2;
  g.lanes[6].symbol = 2;
  step(g, 2, keys::kEnter);  // 3 2 2 2 2 2: pairs 4-5 and 5-6 are new
  EXPECT_EQ(session.points, 80);
  step(g, 3, keys::kEnter);  // 1
  step(g, 4, keys::kEnter);  // 2: all six equal, but only pair 1-2 is new
  EXPECT_EQ(session.objects_completed, 0);
  EXPECT_EQ(session.points, 80);
  // With the flags cleared and lane 1 back at 1, a single Enter makes all five neighbouring pairs
  // new at once, which is what brings the sextet.
  g.clear_pairs();
  g.lanes[1].symbol = 1;
  step(g, 5, keys::kEnter);  // 2 2 2 2 2 2 in a new sweep: the sextet
  EXPECT_EQ(session.objects_completed, 1);
}

// ---- sextets ----------------------------------------------------------------

TEST_F(GameTest, SextetPointsColourStarsAndToneSweep) {
  struct Case {
    int symbol, colour, tones;
  };
  // Each tone count is six times the length of one climb, as the stars come in six runs here: 102
  // is 6 * 17 for symbol 1, and 54 is 6 * 9 for symbol 10.
  const Case cases[] = {{1, 10, 102}, {2, 11, 114}, {3, 12, 96}, {4, 12, 84}, {5, 12, 72},
                        {6, 13, 66},  {7, 14, 66},  {8, 14, 66}, {9, 14, 54}, {10, 15, 54}};
  // Added to 40 times the difficulty and indexed by symbol: symbol 1 at difficulty 1 pays 40 + 60
  // = 100, symbol 10 at difficulty 3 pays 120 + 1260 = 1380.
  const int base[] = {0, 60, 160, 260, 360, 460, 560, 660, 760, 960, 1260};
  const char* freq_step[] = {"", "80", "100", "120", "140", "150", "170", "190", "200", "210", "230"};
  for (Int16 difficulty : {Int16(1), Int16(3)}) {
    for (const Case& c : cases) {
      session.difficulty = difficulty;
      session.objects_completed = 0;
      host.events.clear();
      Game& g = start();
      g.symbols_in_play = 10;
      std::array<int, 6> s;
      s.fill(c.symbol);
      // Lane 1 starts one symbol short, so that one Enter completes the six. Symbol 1 can only be
      // reached by wrapping from 10, which is why all ten symbols are put in play.
      s[0] = c.symbol == 1 ? 10 : c.symbol - 1;
      calm(g, s);
      session.points = 0;
      step(g, 1, keys::kEnter);
      const int points = 40 * difficulty + base[c.symbol];
      EXPECT_EQ(session.points, points) << "symbol " << c.symbol;
      EXPECT_EQ(session.objects_completed, 1);
      EXPECT_TRUE(g.completed[c.symbol]);
      EXPECT_EQ(count("\"event\":\"tone\""), static_cast<std::size_t>(c.tones)) << "symbol " << c.symbol;
      // The sweep begins one step up and climbs by the symbol's step.
      const auto tones = host.with("\"event\":\"tone\"");
      ASSERT_FALSE(tones.empty());
      // The comma closes the number, so that 80 does not also match 800.
      EXPECT_NE(tones[0].find(std::string("\"hz\":") + freq_step[c.symbol] + ","), std::string::npos);

      std::string message = session.object_names[c.symbol] + " " + std::to_string(points) + " Punti";
      // The message fills columns 59 to 79, so the expected text is padded to 21 characters; the
      // blanks must overwrite any longer message shown before.
      message.resize(21, ' ');
      EXPECT_EQ(row_text(23, 59, 79), message);
      for (int col = 59; col <= 79; ++col) EXPECT_EQ(fg(23, col), c.colour) << "symbol " << c.symbol;
      EXPECT_EQ(row_text(23, 53, 55), " 1 ");
      EXPECT_EQ(fg(23, 54), c.colour);
      // The score field takes the message colour.
      EXPECT_EQ(fg(23, 14), c.colour);
      for (int j = 1; j <= 6; ++j) EXPECT_EQ(pixel(g.lanes[j].position + 1, lane_y(j) + 1), kStarColour) << "lane " << j;
      EXPECT_EQ(g.star_lane, 0);
      EXPECT_EQ(g.upward_runs, 0);
    }
  }
}

TEST_F(GameTest, SextetOfACompletedSymbolShowsGreyAndKeepsTheCount) {
  Game& g = start();
  g.symbols_in_play = 10;
  g.completed[7] = 1;
  // Set after start(), which clears the count. The sextet of symbol 7 still pays 40 + 660 = 700
  // and adds to the time bonus, but the count stays at 4 and the colour is 7 instead of 14.
  session.objects_completed = 4;
  calm(g, {6, 7, 7, 7, 7, 7});
  step(g, 1, keys::kEnter);
  EXPECT_EQ(session.points, 700);
  EXPECT_EQ(session.objects_completed, 4);
  EXPECT_EQ(fg(23, 59), 7);
  EXPECT_EQ(fg(23, 14), 7);
  EXPECT_EQ(count("\"event\":\"tone\""), 66u);
  EXPECT_EQ(g.time_bonus, 3);
}

TEST_F(GameTest, TimeBonusIsARunningTotal) {
  Game& g = start();
  g.symbols_in_play = 10;
  // The bar gains the running total, not just the symbol's own step: 3 + 1 = 4, then 2 + (1 + 2) =
  // 5. The third sextet would give 9 + 5 = 14 and is held at 9.
  g.time_left = 3;
  calm(g, {10, 1, 1, 1, 1, 1});
  step(g, 1, keys::kEnter);  // Fiori: bonus step 1
  EXPECT_EQ(g.time_bonus, 1);
  EXPECT_EQ(g.time_left, 4);
  g.clear_pairs();
  g.time_left = 2;
  calm(g, {3, 4, 4, 4, 4, 4});
  step(g, 2, keys::kEnter);  // Candele: bonus step 2, the bar gains the whole total
  EXPECT_EQ(g.time_bonus, 3);
  EXPECT_EQ(g.time_left, 5);
  g.clear_pairs();
  g.time_left = 9;
  calm(g, {4, 5, 5, 5, 5, 5});
  step(g, 3, keys::kEnter);
  EXPECT_EQ(g.time_bonus, 5);
  EXPECT_EQ(g.time_left, 9);
}

TEST_F(GameTest, SextetWithSoundOffDrawsTheStarsSilently) {
  session.sound_on = false;
  Game& g = start();
  calm(g, {1, 2, 2, 2, 2, 2});
  step(g, 1, keys::kEnter);
  EXPECT_EQ(session.objects_completed, 1);
  EXPECT_EQ(count("\"event\":\"tone\""), 0u);
  EXPECT_EQ(count("\"event\":\"tune\""), 0u);
  for (int j = 1; j <= 6; ++j) EXPECT_EQ(pixel(g.lanes[j].position + 1, lane_y(j) + 1), kStarColour);
}

TEST_F(GameTest, SoundBlasterPlaysAVoiceAfterOneGroupOfStars) {
  const std::pair<Int16, const char*> cards[] = {{1, "vplay /q"}, {2, "play /q"}};
  const char* voices[] = {"", " bouree", " vorna", " vornb", " vornc", " vornd", " vorne"};
  for (const auto& [card, prefix] : cards) {
    for (int symbol : {1, 5}) {
      session.sound_device = static_cast<SoundDevice>(card);
      session.voice_player = prefix;
      host.events.clear();
      Game& g = start();
      // With a sound card the stars take one run instead of six, and a single voice command
      // replaces the tones.
      EXPECT_EQ(g.star_runs, 1);
      g.symbols_in_play = 10;
      std::array<int, 6> s;
      s.fill(symbol);
      s[0] = symbol == 1 ? 10 : symbol - 1;
      calm(g, s);
      // Taken just before the sextet, whose first draw picks one of the six voices; replaying it
      // from this state tells which command line to expect.
      const std::uint32_t before = pc.random().state();
      step(g, 1, keys::kEnter);
      EXPECT_EQ(session.objects_completed, 1);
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
  session.difficulty = 3;
  Game& g = start();
  g.symbols_in_play = 10;
  calm(g, {9, 10, 10, 10, 10, 10});
  // The sextet is worth 120 + 1260 = 1380, and 33380 would not fit in an Int16. The later pair
  // reward shows that a score already at the limit stays there instead of wrapping to a negative
  // number.
  session.points = 32000;
  step(g, 1, keys::kEnter);
  EXPECT_EQ(session.points, 32767);
  EXPECT_EQ(row_text(23, 3, 14), "Punti 032767");
  g.clear_pairs();
  calm(g, {1, 2, 3, 3, 1, 2});
  step(g, 2, keys::kEnter);
  EXPECT_EQ(session.points, 32767);
}

TEST_F(GameTest, ScoreFieldTakesTheColourSetLast) {
  Game& g = start();
  calm(g, {1, 2, 3, 1, 2, 3});
  session.points = 5;
  // sweep_start() draws the time bar and leaves its colour, 10, current. The score field is
  // written in whatever colour was set last, so after lane 2's strike-through it stays 11, also
  // for lane 3, which has none.
  ASSERT_TRUE(g.sweep_start());
  step(g, 1);
  EXPECT_EQ(row_text(23, 3, 14), "Punti 000005");
  EXPECT_EQ(fg(23, 14), 10);  // the time bar's
  g.completed[2] = 1;
  step(g, 2);
  EXPECT_EQ(fg(23, 14), 11);  // the strike-through's
  step(g, 3);
  EXPECT_EQ(fg(23, 14), 11);
}

TEST_F(GameTest, WinComesAtTheLaneStepAfterTheTenthSymbol) {
  Game& g = start();
  g.symbols_in_play = 10;
  for (int k = 1; k <= 9; ++k) g.completed[k] = 1;
  session.objects_completed = 9;
  calm(g, {9, 10, 10, 10, 10, 10});
  // The step that completes the tenth symbol still returns true; the win is noticed by the next
  // one.
  EXPECT_TRUE(step(g, 1, keys::kEnter));
  EXPECT_EQ(session.objects_completed, 10);
  EXPECT_EQ(row_text(23, 53, 56), " 10 ");
  // The next lane step draws its object, strikes it through, and ends.
  const int x = g.lanes[2].position + g.lanes[2].step, y = lane_y(2);
  pc.put_image(x + 43, y, g.no_arrow);
  host.events.clear();
  // This step ends as Esc does, with the object drawn but the floor not repaired. The Enter
  // waiting for it goes unanswered, hence no click.
  EXPECT_FALSE(step(g, 2, keys::kEnter));
  EXPECT_EQ(pixel(x, y), 10);  // drawn, and now crossed out
  EXPECT_EQ(pixel(x + 3, y + 1), 11);
  EXPECT_EQ(pixel(x + 50, y + 5), kBlankColour);
  EXPECT_EQ(count("\"event\":\"tune\""), 0u);  // no click
}

// ---- the clock and the time-up ---------------------------------------------

TEST_F(GameTest, TimeRunsOutAfterNineUnitsOfSweeps) {
  // One unit of time lasts 60 - 5 * difficulty sweeps. At difficulty 1 that is 55, and nine units
  // make 495; the last of these is the sweep_start() that returns false.
  const std::pair<Int16, int> cases[] = {{1, 495}, {2, 450}, {3, 405}};
  for (const auto& [difficulty, sweeps] : cases) {
    session.difficulty = difficulty;
    host.events.clear();
    Game& g = start();
    int n = 0;
    for (;;) {
      ++n;
      if (!g.sweep_start()) break;
      if (n == 2) {
        EXPECT_EQ(row_text(23, 24, 33), std::string(9, kFull) + kShade);
      }
      // At difficulty 1 the first unit is used up on sweep 55, and the bar is checked on sweep 56,
      // when it shows one block fewer.
      if (n == 60 - 5 * difficulty + 1) {
        EXPECT_EQ(row_text(23, 24, 33), std::string(8, kFull) + std::string(2, kShade));
      }
      for (int lane = 1; lane <= 6; ++lane) ASSERT_TRUE(g.lane_step(static_cast<Int16>(lane_y(lane))));
      g.clear_pairs();
    }
    EXPECT_EQ(n, sweeps) << "difficulty " << difficulty;
    // A symbol is added every 120 sweeps: at difficulty 1, 494 / 120 is 4 in whole numbers, so 7
    // symbols are in play at the end.
    EXPECT_EQ(g.symbols_in_play, 3 + (sweeps - 1) / 120);
    EXPECT_EQ(row_text(23, 24, 33), std::string(10, kShade));
    EXPECT_EQ(fg(23, 24), 10);
    EXPECT_EQ(row_text(23, 59, 78), "Tempo scaduto!!!    ");
    EXPECT_EQ(fg(23, 59), 14);
    const auto tones = host.with("\"event\":\"tone\"");
    // The tones fall by 50 Hz from 1000 to 1000 - 50 * 18 = 100, which makes 19.
    ASSERT_EQ(tones.size(), 19u);
    for (int i = 0; i < 19; ++i)
      EXPECT_NE(tones[i].find("\"hz\":" + std::to_string(1000 - 50 * i) + ","), std::string::npos) << tones[i];
    EXPECT_EQ(count("\"event\":\"tune\""), 0u);
  }
}

TEST_F(GameTest, TimeUpWithSoundOffOrACardPausesInstead) {
  struct Case {
    Int16 sound_off, device;
    const char* voice_player;
    const char* command;
  };
  // The last case has the sound off and a card present: the voice command still runs, so the sound
  // switch does not silence it. The P1P40 pause is expected in all three cases.
  const Case cases[] = {{1, 0, "", nullptr}, {0, 1, "vplay /q", "vplay /q scad"}, {1, 2, "play /q", "play /q scad"}};
  for (const Case& c : cases) {
    session.sound_on = c.sound_off == 0;
    session.sound_device = static_cast<SoundDevice>(c.device);
    session.voice_player = c.voice_player;
    host.events.clear();
    Game& g = start();
    g.time_left = 1;
    // One sweep short of a full unit, 54 at difficulty 1, so the very next sweep_start() uses up
    // the last unit of time.
    g.sweeps_to_tick = static_cast<Int16>(60 - 5 * session.difficulty - 1);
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
  g.time_left = 9;
  for (int n = 1; n <= 1000; ++n) {
    g.time_left = 9;  // keep the clock from ending the game
    ASSERT_TRUE(g.sweep_start());
    if (n == 119) {
      EXPECT_EQ(g.symbols_in_play, 3);
    }
    if (n == 120) {
      EXPECT_EQ(g.symbols_in_play, 4);
    }
    // 839 sweeps are one short of seven full lots of 120, giving 3 + 6 = 9 symbols; sweep 840
    // brings the tenth. Sweep 960 would bring an eleventh, so running on to 1000 tests the limit.
    if (n == 839) {
      EXPECT_EQ(g.symbols_in_play, 9);
    }
    if (n == 840) {
      EXPECT_EQ(g.symbols_in_play, 10);
    }
  }
  EXPECT_EQ(g.symbols_in_play, 10);
}

// ---- whole games through GIOCO ---------------------------------------------

TEST_F(GameTest, GiocoLeftRunningEndsByTimeAndHandsBack) {
  session.difficulty = 1;
  play_game(pc, session);
  // 494 whole sweeps of six lane steps, then the falling tones.
  EXPECT_GE(host.t(), 494 * 6 * kLaneStepMs);
  EXPECT_LT(host.t(), 494 * 6 * kLaneStepMs + 3000);  // and about two seconds of tones
  EXPECT_EQ(session.points, 0);
  EXPECT_EQ(session.objects_completed, 0);
  EXPECT_EQ(session.objects_in_list, 10);
  EXPECT_EQ(session.score_to_beat, 100);
  EXPECT_EQ(pc.screen().mode(), 8);
  EXPECT_EQ(row_text(23, 59, 78), "Tempo scaduto!!!    ");
}

TEST_F(GameTest, GiocoEndsAtEscAndKeepsTheSoundSwitch) {
  // Keys are scheduled by the host's clock, because play_game() returns only when the game is over
  // and the test cannot press anything meanwhile.
  host.type_at(100, "s");
  host.type_at(200, keys::kEsc);
  play_game(pc, session);
  EXPECT_FALSE(session.sound_on);
  EXPECT_LT(host.t(), 250.0);
  EXPECT_EQ(current_place(), "VORN");
}

}  // namespace
}  // namespace vorn
