// The title page: picture, texts, the two rows of stars, the tune or the
// voice, and the key that ends it.
#include <gtest/gtest.h>

#include <string>

#include "machine/fatal.hpp"
#include "hosts/headless/headless_host.hpp"
#include "machine/pc.hpp"
#include "screens/title_page.hpp"
#include "screens/session.hpp"
#include "support/game_dir.hpp"

namespace vorn {
namespace {

using test::cells_text;
using test::event_time;
using test::events_with;
using test::GameDir;
using test::run_script;

// The session lives outside the run, so a test can set its sound fields beforehand and look at
// what the page left in it afterwards.
struct TitlePageRun {
  Session session;
  bool returned = false;
  HeadlessResult r;

  void run(const GameDir& dir, const std::string& script) {
    r = run_script(dir, script, [this](PC& pc) {
      show_title_page(pc, session);
      // Reached only when the page ends by itself. If the script runs out while the page waits for
      // a key, the flag keeps its value; run() does not clear it.
      returned = true;
      return 0;
    });
  }
};

TEST(TitlePage, DrawsPictureTextsAndEdgeStars) {
  GameDir dir;
  TitlePageRun p;
  // With no key in the script the page is still waiting when the run ends, so the screen kept in
  // the result is the finished page.
  p.run(dir, "");
  const Screen& s = p.r.screen;
  ASSERT_EQ(s.mode(), 8);
  EXPECT_EQ(cells_text(s, 7, 33, 15), "P R E S E N T A");
  EXPECT_EQ(s.cell(7, 33).fg, 14);
  EXPECT_EQ(cells_text(s, 5, 33, 15), "Il gioco VORN 2");
  EXPECT_EQ(s.cell(5, 33).fg, 10);
  EXPECT_EQ(cells_text(s, 21, 18, 49), "Nuova edizione per Linux del gioco DOS, in C++20.");
  // The text is 49 characters from column 18, so 66 holds its last one and 67 must be blank.
  EXPECT_EQ(s.cell(21, 66).fg, 10);
  EXPECT_EQ(s.cell(21, 67).ch, ' ');
  EXPECT_EQ(s.pixel(18, 50), 3) << "the big picture";
  EXPECT_EQ(p.session.red_star.width(), 8) << "the star stays loaded";

  // Stars (red in the fixture) at x = 1, 43, ... 589, on the top and bottom
  // rows; nothing at x = 631.
  int pairs = 0;
  for (int x = 0; x < 640; ++x) {
    // Stars are 8 wide and start every 42 pixels. The lower bound is needed because at x = 0 the
    // remainder is -1, which would pass as less than 8; the upper one shuts out x = 631, where a
    // sixteenth star would start.
    const bool star = x >= 1 && x <= 596 && (x - 1) % 42 < 8;
    EXPECT_EQ(s.pixel(x, 1) == 4, star) << x;
    EXPECT_EQ(s.pixel(x, 177) == 4, star) << x;
    // Counts a star once, at its left column, if it shows in both rows: (589 - 1) / 42 + 1 = 15.
    if ((x - 1) % 42 == 0 && s.pixel(x, 1) == 4 && s.pixel(x, 170) == 4) ++pairs;
  }
  EXPECT_EQ(pairs, 15);
  EXPECT_EQ(s.pixel(1, 0), 0);
  EXPECT_EQ(s.pixel(1, 169), 0);
  EXPECT_FALSE(p.returned);
}

TEST(TitlePage, TuneOrVoice) {
  struct Case {
    Int16 device;
    const char* voice_player;
    const char* command;  // nullptr: the tune
  } cases[] = {{0, "", nullptr}, {1, "vplay /q", "vplay /q presen"}, {2, "play /q", "play /q presen"}};
  // Device 0 plays the tune; 1 and 2 run the voice player's command with the name "presen" added.
  // Each case also checks that the other kind of sound is absent.
  for (const Case& c : cases) {
    GameDir dir;
    TitlePageRun p;
    p.session.sound_device = static_cast<SoundDevice>(c.device);
    p.session.voice_player = c.voice_player;
    p.run(dir, "key Enter\n");
    EXPECT_TRUE(p.returned);
    const auto tunes = events_with(p.r.log, "\"event\":\"tune\"");
    const auto commands = events_with(p.r.log, "\"event\":\"command\"");
    if (c.command) {
      EXPECT_TRUE(tunes.empty());
      ASSERT_EQ(commands.size(), 1u);
      EXPECT_NE(commands[0].find(std::string("\"line\":\"") + c.command + "\""), std::string::npos) << commands[0];
    } else {
      ASSERT_EQ(tunes.size(), 1u);
      EXPECT_NE(tunes[0].find("\"text\":\"L15ceg>c\""), std::string::npos);
      EXPECT_TRUE(commands.empty());
    }
  }
}

TEST(TitlePage, KeyTypedDuringTheTuneEndsTheWaitAtOnce) {
  GameDir dir;
  TitlePageRun p;
  // The key comes at 100 ms, within the first note of about 133 ms. It must neither cut the tune
  // short nor be lost: the page ends near 533 ms.
  p.run(dir, "wait 100\nkey Down\n");
  EXPECT_TRUE(p.returned);
  // Four notes of 2/15 s: the page ends as the tune does.
  EXPECT_NEAR(p.r.end_ms, 4 * 2000.0 / 15, 1.0);
}

TEST(TitlePage, WaitsForAnyKey) {
  GameDir dir;
  TitlePageRun p;
  p.run(dir, "wait 5000\n");
  EXPECT_FALSE(p.returned);
  // The same object is run again, so the waiting case has to come first, while the flag is still
  // false.
  p.run(dir, "wait 5000\nkey Up\n");
  EXPECT_TRUE(p.returned);
}

}  // namespace
}  // namespace vorn
