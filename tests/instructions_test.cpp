// The instructions: the star frame, the two pages and their keys, and the
// light that flashes on the pass counts, paced against the clock.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "machine/fatal.hpp"
#include "hosts/headless/headless_host.hpp"
#include "machine/pc.hpp"
#include "machine/random.hpp"
#include "screens/instructions.hpp"
#include "screens/session.hpp"
#include "support/game_dir.hpp"

namespace vorn {
namespace {

using test::cells_text;
using test::event_time;
using test::events_with;
using test::GameDir;

constexpr int kRos = 4, kVer = 1;  // the fixture stars' colours

// Runs the instructions and keeps what the tests look at afterwards. As the results are members,
// they can also be read when the script ended while the page was still up; returned then stays
// false.
struct InstructionsRun {
  Session session;
  bool returned = false;
  HeadlessResult r;

  // delay: the delay factor of the processor class, 0 (slow) or 140 (fast).
  void run(const GameDir& dir, const std::string& script, Int16 delay = 0) {
    // Just the value 140 selects the fast class; any other delay runs as the slow one.
    session.processor = delay == 140 ? ProcessorClass::Fast : ProcessorClass::Slow;
    session.difficulty = 1;
    session.activity = Activity::Instructions;
    // No idle at the end: the run stops where the script's time runs out.
    r = run_headless(dir.path(), script, {}, [this](PC& pc) {
      // The menu left mode 7 and the two stars loaded.
      pc.set_screen_mode(7);
      // Both stars must be in the session before show_instructions() is called, since the session
      // is all it is given besides the machine.
      pc.load_image_file("steros.grh", session.red_star);
      pc.load_image_file("stever.grh", session.green_star);
      show_instructions(pc, session);
      returned = true;
      return 0;
    });
  }
};

// Tells the pages apart by their first text row, 26 characters from column 8. The result is 0 when
// neither page is there, so a half-drawn or overwritten row does not pass for a page.
int page_shown(const Screen& s) {
  const std::string row7 = cells_text(s, 7, 8, 26);
  if (row7 == "Devi riuscire a  sistemare") return 1;
  if (row7 == "La  combinazione  di   sei") return 2;
  return 0;
}

TEST(Instructions, FirstPageAndFrame) {
  GameDir dir;
  InstructionsRun sp;
  sp.run(dir, "");
  const Screen& s = sp.r.screen;
  const char* page[] = {
      "Devi riuscire a  sistemare", "sei  oggetti  tutti  dello", "stesso  tipo   durante  il",
      "percorso che essi  seguono", "da  una  parte   all'altra", "dello schermo.            ",
      "Per cambiare  gli  oggetti", "all'interno dei  riquadri,", "devi utilizzare le  frecce",
      "(\x18 o \x19) per  la  selezione", "del   riquadro  e   quindi", "<invio>  per  cambiare  il",
      "simbolo.                  ",
  };
  EXPECT_EQ(cells_text(s, 5, 11, 20), "I S T R U Z I O N I:");
  EXPECT_EQ(s.cell(5, 11).fg, 11);
  // The thirteen lines fill rows 7 to 19. Blanks at the end of a line are part of the check.
  for (int i = 0; i < 13; ++i) EXPECT_EQ(cells_text(s, 7 + i, 8, 26), page[i]) << 7 + i;
  EXPECT_EQ(cells_text(s, 21, 8, 26), "<Pg\x19>=continua  <Esc>=menu");
  struct Colour {
    int row, column, fg;
  } colours[] = {{7, 8, 11},  {19, 8, 11}, {16, 9, 10},  {16, 13, 10}, {16, 14, 11}, {18, 9, 10},
                 {18, 13, 10}, {18, 14, 11}, {21, 8, 15}, {21, 9, 10},  {21, 11, 10}, {21, 12, 15},
                 {21, 25, 10}, {21, 27, 10}, {21, 28, 15}};
  // The samples sit on both sides of a colour change: on row 18 "<invio>" has its letters at
  // columns 9 to 13 in colour 10 and the closing bracket at 14 back in 11.
  for (const Colour& c : colours) EXPECT_EQ(s.cell(c.row, c.column).fg, c.fg) << c.row << "," << c.column;

  // The first F of a run is 2 (the fixed start of the random numbers): the
  // top row starts with the blue star, the bottom row with the red one.
  struct Star {
    // One sample point inside a star and the colour it must have.
    int x, y, colour;
  } stars[] = {{6, 1, kVer},    {6, 169, kRos},  {50, 1, kRos},   {50, 169, kVer}, {270, 1, kVer},
               {270, 169, kRos}, {6, 25, kRos},  {270, 25, kRos}, {6, 49, kVer},   {270, 49, kVer},
               {6, 145, kVer},  {270, 145, kVer}};
  // The samples are 44 pixels apart across and 24 down, and the colours alternate both ways: (6,
  // 1) has 1, (50, 1) and (6, 25) have 4, and (6, 169), seven steps down, has 4 again.
  for (const Star& st : stars) EXPECT_EQ(s.pixel(st.x, st.y), st.colour) << st.x << "," << st.y;
  // One more step of 44 after 270 would be 314, which has to stay background.
  EXPECT_EQ(s.pixel(314, 1), 0) << "no star beyond x = 270";
  EXPECT_FALSE(sp.returned);
}

TEST(Instructions, PageKeys) {
  struct Case {
    const char* keys;
    int page;
    bool returned;
  } cases[] = {
      {"key PgDn\n", 2, false},
      {"key PgDn\nkey PgUp\n", 1, false},
      {"key PgUp\n", 1, false},
      {"key PgDn\nkey PgDn\n", 2, false},
      {"type Q\n", 2, false},
      {"type Q\ntype I\n", 1, false},
      {"type q\n", 1, false},
      {"key PgDn\ntype i\nkey Enter\nkey Up\n", 2, false},
      {"key Esc\n", 1, true},
      {"key PgDn\nkey Esc\n", 2, true},
      {"key PgDn\nwait 3000\nkey PgUp\nwait 3000\nkey Esc\n", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    GameDir dir;
    InstructionsRun sp;
    sp.run(dir, c.keys);
    // Leaving does not clear the screen, so the page can still be recognised after Esc.
    EXPECT_EQ(page_shown(sp.r.screen), c.page);
    EXPECT_EQ(sp.returned, c.returned);
  }
}

TEST(Instructions, SecondPageCoversTheFirst) {
  GameDir dir;
  InstructionsRun sp;
  sp.run(dir, "key PgDn\n");
  const Screen& s = sp.r.screen;
  // The rows are compared over 28 columns from 7, one more on each side than the text of the first
  // page, so that leftovers at the edges or on the blank rows would show.
  const std::string blank(28, ' ');
  const std::string rows[] = {
      " La  combinazione  di   sei ", " simboli uguali deve essere ", " effettuata per  tutti  gli ",
      " oggetti  della  lista  del ", " gioco.                     ", blank,
      blank,  "  ************************  ", "  *         BUON         *  ",
      "  *    DIVERTIMENTO !!!  *  ", "  ************************  ", blank,
      blank,
  };
  for (int i = 0; i < 13; ++i) EXPECT_EQ(cells_text(s, 7 + i, 7, 28), rows[i]) << 7 + i;
  EXPECT_EQ(cells_text(s, 21, 8, 26), "<Pg\x18>=indietro  <Esc>=menu");
  EXPECT_EQ(cells_text(s, 5, 11, 20), "I S T R U Z I O N I:");
  EXPECT_EQ(s.cell(15, 19).fg, 10);
  EXPECT_EQ(s.cell(11, 8).fg, 11);
}

// Where the light goes at its first showing: the random numbers of pass
// 2000, after the one draw for the frame.
struct LightSpot {
  int x, y;
};
// Replays the random numbers up to the pass that shows the light. Each pass draws an x and then a
// y whether or not the light appears, so all the earlier pairs have to be drawn too, in that
// order. A draw of 0.5 gives x = 136 and y = 86.
LightSpot first_light(int show_pass) {
  Random r;
  // The frame takes one number before the passes start; leaving this out would shift all the pairs
  // by one.
  r.random_unit();
  int x = 0, y = 0;
  for (int pass = 1; pass <= show_pass; ++pass) {
    x = int(std::floor(r.random_unit() * 270.0f)) + 1;
    y = int(std::floor(r.random_unit() * 170.0f)) + 1;
  }
  return {x, y};
}

// The whole picture row by row, so that two screens can be compared with a single check.
std::vector<int> pixels(const Screen& s) {
  std::vector<int> out;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) out.push_back(s.pixel(x, y));
  return out;
}

// Checks the light just before and after each change, for both processor classes. The slow class
// makes one pass per millisecond. The fast one makes 29550 passes in the same 2250 ms, so its
// light shows at pass 25520 after about 1943.1 ms and changes at pass 28610 after about 2178.4 ms.
TEST(Instructions, LightOnThePassCountsInVirtualTime) {
  struct Case {
    Int16 delay;
    int show_pass;
    double show_ms, grow_ms;
  } cases[] = {{0, 2000, 2000, 2150}, {140, 25520, 25520 * 2250.0 / 29550, 28610 * 2250.0 / 29550}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delay);
    GameDir dir;
    // A run can be examined only where it stops, so each moment gets a run of its own from the
    // start. The random numbers start the same way each time, which puts the light in the same
    // place in all of them.
    const auto at = [&](double ms) {
      InstructionsRun sp;
      sp.run(dir, "wait " + std::to_string(int(ms)) + "\n", c.delay);
      return sp;
    };
    // Rounding away from the change and adding a millisecond keeps clear of the edge: for 1943.1
    // the runs stop at 1942 and 1945.
    const auto before = at(std::floor(c.show_ms) - 1);
    const auto small = at(std::ceil(c.show_ms) + 1);
    const auto big = at(std::ceil(c.grow_ms) + 1);
    const auto before_big = at(std::floor(c.grow_ms) - 1);
    const auto gone = at(2251);

    const LightSpot spot = first_light(c.show_pass);
    const auto& b = before.r.screen;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        // The area checked is 16 by 8 pixels with the drawn position as its top left corner;
        // everything outside it must stay as it was.
        const bool inside = x >= spot.x && x < spot.x + 16 && y >= spot.y && y < spot.y + 8;
        const int old = b.pixel(x, y);
        // The light inverts the three low colour bits, and its second stage also sets the bright
        // bit. A pixel of colour 4 becomes 3 and then 11.
        ASSERT_EQ(small.r.screen.pixel(x, y), inside ? old ^ 7 : old) << x << "," << y;
        ASSERT_EQ(before_big.r.screen.pixel(x, y), inside ? old ^ 7 : old) << x << "," << y;
        ASSERT_EQ(big.r.screen.pixel(x, y), inside ? (old ^ 7) | 8 : old) << x << "," << y;
      }
    EXPECT_EQ(pixels(gone.r.screen), pixels(b)) << "the saved rectangle is put back";

    const auto tones = events_with(gone.r.log, "\"event\":\"tone\"");
    // Stops the test here when there is no tone, as the next checks read the first one.
    ASSERT_EQ(tones.size(), 1u);
    EXPECT_NE(tones[0].find("\"hz\":4000,\"ticks\":0.1"), std::string::npos) << tones[0];
    // The tone marks the end of the cycle, when the light goes out.
    EXPECT_NEAR(event_time(tones[0]), 2250, 0.01);
    EXPECT_TRUE(events_with(before.r.log, "\"event\":\"tone\"").empty());
  }
}

TEST(Instructions, LightReturnsEveryCycleAndKeysDoNotShiftIt) {
  GameDir dir;
  InstructionsRun sp;
  // The script lasts 7000 ms, which holds the ends of three cycles, at 2250, 4500 and 6750. The
  // keys at 1000 and 4000 ms must not move them.
  sp.run(dir, "wait 1000\nkey PgDn\nwait 3000\nkey PgUp\nwait 3000\n");
  const auto tones = events_with(sp.r.log, "\"event\":\"tone\"");
  ASSERT_EQ(tones.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(event_time(tones[i]), 2250.0 * (i + 1), 0.01);
  EXPECT_EQ(page_shown(sp.r.screen), 1);
}

// The rectangle saved under the light goes back as it was saved: a page
// turned while the light shows leaves a patch of the old page.
TEST(Instructions, LightPutsBackWhatItCovered) {
  GameDir dir;
  InstructionsRun page1, page2, turned;
  page1.run(dir, "wait 1999\n");
  page2.run(dir, "key PgDn\nwait 1000\n");
  // The light is on from 2000 to 2250 ms, so the page turns at 2010 beneath it and the run ends at
  // 2310, after the old patch is back.
  turned.run(dir, "wait 2010\nkey PgDn\nwait 300\n");
  const LightSpot spot = first_light(2000);
  int differing = 0;
  // The patch put back is larger than the small light: 41 by 17 pixels are compared with the first
  // page as it stood just before the light came on.
  for (int y = spot.y; y <= spot.y + 16; ++y)
    for (int x = spot.x; x <= spot.x + 40; ++x) {
      ASSERT_EQ(turned.r.screen.pixel(x, y), page1.r.screen.pixel(x, y)) << x << "," << y;
      // Counts where the two pages differ inside the patch. Were it zero, the comparison above
      // would pass even if nothing had been put back.
      differing += page1.r.screen.pixel(x, y) != page2.r.screen.pixel(x, y);
    }
  EXPECT_GT(differing, 0) << "the light stood where the two pages differ";
  EXPECT_EQ(page_shown(turned.r.screen), 2);
}

}  // namespace
}  // namespace vorn
