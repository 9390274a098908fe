// The victory screen: drawn over the game's last picture, the answer keys,
// and the siren (or the voice) while it waits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "machine/fatal.hpp"
#include "hosts/headless/headless_host.hpp"
#include "machine/pc.hpp"
#include "screens/victory.hpp"
#include "screens/session.hpp"
#include "support/game_dir.hpp"

namespace vorn {
namespace {

using test::cells_text;
using test::events_with;
using test::GameDir;
using test::run_script;

struct VictoryRun {
  // The answer starts as a text the screen would not give, so a screen that returned without
  // storing one would fail the comparison with "s" or "n".
  Session session = [] {
    Session s;
    s.victory_answer = "unchanged";
    return s;
  }();
  bool returned = false;
  HeadlessResult r;

  void run(const GameDir& dir, const std::string& script) {
    r = run_script(dir, script, [this](PC& pc) {
      // The game's last picture: a screen of light blue, and its colour left at 13.
      pc.set_screen_mode(8);
      // Filling the whole screen with 9 lets the drawing test tell pixels the victory screen
      // blanked (0) or framed (3) from those it left alone.
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 640; ++x) pc.screen().set_pixel(x, y, 9);
      // The score lines are expected in 13, so they show that the screen writes them in whatever
      // colour the game had left.
      pc.set_color(13);
      show_victory(pc, session);
      returned = true;
      return 0;
    });
  }
  std::vector<int> tones() const {
    std::vector<int> hz;
    // The number begins 5 characters after the start of the "hz" field's name, past its quotes and
    // colon; stoi stops at the first character that is no digit. The tones stay in the order they
    // were logged.
    for (const std::string& e : events_with(r.log, "\"event\":\"tone\""))
      hz.push_back(std::stoi(e.substr(e.find("\"hz\":") + 5)));
    return hz;
  }
};

std::vector<std::string> commands(const VictoryRun& v) { return events_with(v.r.log, "\"event\":\"command\""); }

TEST(Victory, DrawsOverTheGamesPicture) {
  GameDir dir;
  VictoryRun v;
  v.session.points = 1234;
  v.run(dir, "");
  const Screen& s = v.r.screen;
  struct Text {
    int row, column;
    std::string text;
    int fg;
  } texts[] = {
      {8, 19, "Sei stato molto abile a completare gioco con", 13},
      {9, 18, " 1234 punti.", 13},
      {11, 25, std::string(33, '*'), 10},
      {12, 25, "*   Vuoi continuare a giocare   *", 10},
      {12, 29, "Vuoi", 14},
      {13, 25, "* conservando questo punteggio? *", 10},
      {13, 27, "conservando", 14},
      {14, 25, std::string(33, '*'), 10},
      {15, 36, "***********", 10},
      {16, 38, "S", 14},
      {16, 43, "N", 14},
      {17, 36, "***********", 10},
  };
  // The colour is checked at the first cell only. That is why words inside a longer line have rows
  // of their own: "Vuoi" starts 4 cells into the line at column 25, so its 14 is looked for at
  // column 29.
  for (const Text& t : texts) {
    EXPECT_EQ(cells_text(s, t.row, t.column, int(t.text.size())), t.text) << t.row << "," << t.column;
    EXPECT_EQ(s.cell(t.row, t.column).fg, t.fg) << t.row << "," << t.column;
  }
  EXPECT_EQ(cells_text(s, 16, 36, 11), "* Si / No *");
  // Blanked inside (row 10, column 20), the game's picture outside, the frame
  // pieces (cyan in the fixture) around.
  struct Spot {
    int x, y, colour;
  } spots[] = {{155, 75, 0}, {120, 50, 0},  {520, 130, 0}, {0, 0, 9},     {71, 19, 9},
               {600, 100, 9}, {70, 20, 3},  {573, 43, 3},  {532, 140, 3}, {70, 163, 3},
               {111, 100, 3}, {600, 164, 9}, {574, 20, 9},  {69, 20, 9}};
  // Cells are 8 by 8 pixels, so row 10, column 20 covers x 152 to 159 and y 72 to 79. Neighbouring
  // spots pin the frame's edges: (70, 20) is cyan while (69, 20) and (71, 19) still show the
  // game's blue, and on the right 573 is frame and 574 is not.
  for (const Spot& p : spots) EXPECT_EQ(s.pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
  EXPECT_FALSE(v.returned);
}

TEST(Victory, ScoreOfZero) {
  GameDir dir;
  VictoryRun v;
  v.run(dir, "");
  // The number keeps a blank in front, as 1234 does, and zero is written as a digit, not left out.
  EXPECT_EQ(cells_text(v.r.screen, 9, 18, 10), " 0 punti. ");
}

TEST(Victory, AnswerKeys) {
  struct Case {
    const char* keys;
    bool returned;
    const char* con;
  } cases[] = {
      {"type s\n", true, "s"},      {"type S\n", true, "s"},
      {"type n\n", true, "n"},      {"type N\n", true, "n"},
      {"key Enter\nkey Esc\nkey Up\nkey Down\nkey Space\ntype x\n", false, ""},
      {"key Enter\ntype sN\n", true, "s"},
  };
  // Either case of the letter is accepted and stored in lower case. Other keys are passed over and
  // the screen goes on waiting; of "sN" the first answer counts. The stored answer is compared
  // only when the screen returned.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    GameDir dir;
    VictoryRun v;
    v.run(dir, c.keys);
    EXPECT_EQ(v.returned, c.returned);
    if (c.returned) {
      EXPECT_EQ(v.session.victory_answer, c.con);
    }
  }
}

TEST(Victory, AnAnswerTypedAheadEndsBeforeAnySound) {
  GameDir dir;
  VictoryRun v;
  v.run(dir, "type n\n");
  EXPECT_TRUE(v.returned);
  // The key is there before the screen begins to wait, so the keyboard must be looked at before
  // the first tone, not after it.
  EXPECT_TRUE(v.tones().empty());
}

TEST(Victory, SirenStaysInItsRangeAndStopsAtTheTenthCeiling) {
  GameDir dir;
  VictoryRun v;
  // No key is sent, and the wait is long enough for the siren to finish by itself; the last tone
  // logged is then really its last.
  v.run(dir, "wait 60000\n");
  const std::vector<int> hz = v.tones();
  ASSERT_FALSE(hz.empty());
  EXPECT_EQ(hz.front(), 200);
  EXPECT_EQ(hz.back(), 2500) << "the tenth ceiling is the last tone";
  int ceilings = 0, floors = 0;
  for (std::size_t i = 0; i < hz.size(); ++i) {
    EXPECT_GE(hz[i], 200);
    EXPECT_LE(hz[i], 2500);
    if (hz[i] == 2500) ++ceilings;
    if (hz[i] == 200) ++floors;
    // Tones on a limit are left out of the step check, since the limit may cut the step short:
    // 2450 to 2500 would be only 50. A step away from a limit is still checked.
    if (i > 0 && hz[i] != 2500 && hz[i] != 200) {
      const int step = std::abs(hz[i] - hz[i - 1]);
      EXPECT_GE(step, 100);
      EXPECT_LE(step, 499);
    }
  }
  // The siren starts on a floor and stops on a ceiling, so the two counts come out equal.
  EXPECT_EQ(ceilings, 10);
  EXPECT_EQ(floors, 10);
  // One tone of half a tick per pass: the siren is over within seconds.
  EXPECT_LT(hz.size() * 500 / 18.2, 60000.0);
  EXPECT_TRUE(commands(v).empty());
}

TEST(Victory, VoiceOnceForEitherSoundBlaster) {
  struct Case {
    Int16 device;
    const char* voice_player;
    const char* line;
  } cases[] = {{1, "vplay /q", "vplay /q vittor"}, {2, "play /q", "play /q vittor"}};
  for (const Case& c : cases) {
    GameDir dir;
    VictoryRun v;
    v.session.sound_device = static_cast<SoundDevice>(c.device);
    v.session.voice_player = c.voice_player;
    // Ten seconds pass before the answer, yet a single command is expected: the voice is not
    // repeated while the screen waits, and no siren sounds beside it.
    v.run(dir, "wait 10000\ntype S\n");
    EXPECT_TRUE(v.returned);
    EXPECT_EQ(v.session.victory_answer, "s");
    EXPECT_TRUE(v.tones().empty());
    const auto lines = commands(v);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(std::string("\"line\":\"") + c.line + "\""), std::string::npos) << lines[0];
  }
}

}  // namespace
}  // namespace vorn
