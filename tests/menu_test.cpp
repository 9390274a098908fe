// The main menu: its drawing, the highlight cycle, Enter on each box, the
// space bar, and its sounds.
#include <gtest/gtest.h>

#include <string>

#include "machine/fatal.hpp"
#include "hosts/headless/headless_host.hpp"
#include "machine/pc.hpp"
#include "screens/menu.hpp"
#include "screens/session.hpp"
#include "support/game_dir.hpp"

namespace vorn {
namespace {

using test::cells_text;
using test::events_with;
using test::GameDir;
using test::run_script;

// The menu's values as numbers: the sound switch 0 for on and 1 for off,
// the activity 0 to 2, the sound device 0 to 2.
struct MenuRun {
  // These serve as input and output: a test sets them before run() and reads the sound, difficulty
  // and activity back afterwards. The device goes in but is not read back.
  Int16 sound_off = 0, difficulty = 0, activity = 0, device = 0;
  bool returned = false;
  HeadlessResult r;

  void run(const GameDir& dir, const std::string& script) {
    Session s;
    s.sound_on = sound_off == 0;
    s.difficulty = difficulty;
    s.activity = static_cast<Activity>(activity);
    s.sound_device = static_cast<SoundDevice>(device);
    // The session lives outside the callback, so the values below can be read even when the script
    // ends with the menu still up. In that case returned stays false.
    r = run_script(dir, script, [&](PC& pc) {
      show_menu(pc, s);
      returned = true;
      return 0;
    });
    sound_off = s.sound_on ? 0 : 1;
    difficulty = s.difficulty;
    activity = static_cast<Int16>(s.activity);
  }
  // Counts the clicks through the tune text that Enter plays, which keeps them apart from the
  // entry tone, logged as a tone event.
  int tunes() const { return int(events_with(r.log, "\"text\":\"L50O5b\"").size()); }
};

// The full block of code page 437, used for the corners and sides of the frames.
const std::string kBlock = "\xDB";

// All the values start at 0 and no key is pressed, so this is the menu as first drawn, with the
// sound box highlighted.
TEST(Menu, DrawsTheWholeMenu) {
  GameDir dir;
  MenuRun m;
  m.run(dir, "");
  const Screen& s = m.r.screen;
  ASSERT_EQ(s.mode(), 7);
  struct Text {
    // Where the text starts, the text, and the colour of its first cell. A colour of -1 means that
    // the row mixes colours and is checked column by column further down.
    int row, column;
    std::string text;
    int fg;
  } texts[] = {
      {1, 1, kBlock + std::string(38, '\xDF') + kBlock, 2},
      {25, 1, kBlock + std::string(38, '\xDC') + kBlock, 2},
      {24, 1, kBlock + "<\x1A>=Selez. <\x11\xD9>=Modifica <sp>=Conferma" + kBlock, -1},
      {11, 3, kBlock + std::string(34, '\xDF') + kBlock, 6},
      {22, 3, kBlock + std::string(34, '\xDC') + kBlock, 6},
      {12, 16, "M  E  N  U", 11},
      {14, 7, kBlock + std::string(10, '\xDF') + kBlock, 11},
      {16, 7, kBlock + std::string(10, '\xDC') + kBlock, 11},
      {14, 23, kBlock + std::string(10, '\xDF') + kBlock, 12},
      {15, 34, kBlock, 12},
      {18, 12, kBlock + std::string(15, '\xDF') + kBlock, 12},
      {20, 12, kBlock + std::string(15, '\xDC') + kBlock, 12},
      {19, 14, "Difficolt\x85:", 10},
      {15, 9, "Suono:", 10},
      {19, 25, " 1 ", 12},
      {15, 15, "SI", 14},
      {15, 25, "Partita", 15},
  };
  for (const Text& t : texts) {
    EXPECT_EQ(cells_text(s, t.row, t.column, int(t.text.size())), t.text) << t.row << "," << t.column;
    if (t.fg >= 0) {
      EXPECT_EQ(s.cell(t.row, t.column).fg, t.fg) << t.row << "," << t.column;
    }
  }
  // The help line: its key signs in yellow, the rest light cyan.
  for (int c : {2, 4, 13, 16, 27, 30, 39}) EXPECT_EQ(s.cell(24, c).fg, 11) << c;
  // These columns are the arrow and Enter signs alone; their angle brackets, at 2, 4, 13 and 16
  // for the first two keys, belong to the other colour.
  for (int c : {3, 14, 15, 28, 29}) EXPECT_EQ(s.cell(24, c).fg, 14) << c;
  for (int row = 2; row <= 23; ++row) EXPECT_EQ(s.cell(row, 40).ch, 0xDB) << row;
  EXPECT_EQ(m.difficulty, 1) << "difficulty 0 becomes 1";
  EXPECT_FALSE(m.returned);

  // The pictures at their corners (each fixture picture has its own colour).
  struct Spot {
    // One point inside each picture is enough, as the fixture fills it with a single colour.
    int x, y, colour;
  } spots[] = {{57, 15, 9}, {11, 14, 4}, {11, 48, 1}, {266, 14, 1}, {266, 48, 4}, {32, 140, 5}, {240, 140, 6}};
  for (const Spot& p : spots) EXPECT_EQ(s.pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
}

// The menu must show the values it is given, not its defaults. Each value has its own colour, so
// text and colour are checked together.
TEST(Menu, EntryValuesShown) {
  struct Case {
    Int16 difficulty, sound_off, activity;
    std::string digit;
    int digit_fg;
    const char* sound;
    int sound_fg;
    const char* activity_label;
    int activity_fg;
  } cases[] = {
      {2, 0, 0, " 2 ", 13, "SI", 14, "Partita", 15},
      {3, 1, 1, " 3 ", 14, "NO", 13, "Istruz.", 14},
  };
  for (const Case& c : cases) {
    GameDir dir;
    MenuRun m;
    m.difficulty = c.difficulty, m.sound_off = c.sound_off, m.activity = c.activity;
    m.run(dir, "");
    const Screen& s = m.r.screen;
    EXPECT_EQ(cells_text(s, 19, 25, 3), c.digit);
    // Column 26 is the digit itself, between the two blanks of its three cells.
    EXPECT_EQ(s.cell(19, 26).fg, c.digit_fg);
    EXPECT_EQ(cells_text(s, 15, 15, 2), c.sound);
    EXPECT_EQ(s.cell(15, 15).fg, c.sound_fg);
    EXPECT_EQ(cells_text(s, 15, 25, 7), c.activity_label);
    EXPECT_EQ(s.cell(15, 25).fg, c.activity_fg);
  }
}

// Which box is highlighted after some keys: every arrow and the capitals
// H, K, M, P move forwards round the cycle sound, activity, difficulty.
TEST(Menu, HighlightCycle) {
  // H, K, M and P have the codes 0x48, 0x4B, 0x4D and 0x50, the second bytes of Up, Left, Right
  // and Down, so they count as arrows. The small letters and Esc leave the highlight alone.
  struct Case {
    const char* keys;
    // Numbered so that one step forwards is (lit + 1) modulo 3. From the start at 1, four steps
    // give 5 mod 3 = 2 and five give 6 mod 3 = 0.
    int lit;  // 1 sound, 2 activity, 0 difficulty
  } cases[] = {
      {"", 1},
      {"key Right\n", 2},
      {"key Left\n", 2},
      {"key Up\n", 2},
      {"key Down\n", 2},
      {"type M\n", 2},
      {"type K\n", 2},
      {"type h\ntype p\ntype x\nkey Esc\n", 1},
      {"key Down\nkey Up\n", 0},
      {"key Down\ntype H\ntype P\n", 1},
      {"key Down\nkey Down\nkey Down\nkey Down\n", 2},
      {"key Right\nkey Right\nkey Right\nkey Right\nkey Right\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    GameDir dir;
    MenuRun m;
    m.run(dir, c.keys);
    const Screen& s = m.r.screen;
    // The top left corner of each box stands for its highlight: 11 when lit, 12 when not.
    const int sound = s.cell(14, 7).fg, activity = s.cell(14, 23).fg, difficulty = s.cell(18, 12).fg;
    EXPECT_EQ(sound, c.lit == 1 ? 11 : 12);
    EXPECT_EQ(activity, c.lit == 2 ? 11 : 12);
    EXPECT_EQ(difficulty, c.lit == 0 ? 11 : 12);
    // The whole frame goes with its corner, and the values inside stay.
    EXPECT_EQ(s.cell(16, 18).fg, sound);
    // Other cells of the same frames, the sides and bottom corners, to catch a highlight that
    // repaints a part of the box.
    EXPECT_EQ(s.cell(15, 34).fg, activity);
    EXPECT_EQ(s.cell(20, 28).fg, difficulty);
    EXPECT_EQ(s.cell(19, 28).fg, difficulty);
    EXPECT_EQ(cells_text(s, 15, 15, 2), "SI");
    EXPECT_EQ(cells_text(s, 15, 25, 7), "Partita");
    EXPECT_EQ(cells_text(s, 19, 25, 3), " 1 ");
  }
}

// Enter on each box, with what the box shows, the value returned and the clicks.
TEST(Menu, EnterChangesTheHighlightedBox) {
  // The difficulty goes 1, 2, 3 and back to 1, the activity 0, 1, 2 and back to 0. The click
  // depends on the sound setting after the change: switching off is silent, switching on again is
  // heard, so two presses on the sound box give one click.
  struct Case {
    const char* keys;
    int row, column, n;
    const char* shown;
    int fg;
    Int16 sound_off, difficulty, activity;
    int clicks;
  } cases[] = {
      {"key Enter\n", 15, 15, 2, "NO", 13, 1, 1, 0, 0},
      {"key Enter\nkey Enter\n", 15, 15, 2, "SI", 14, 0, 1, 0, 1},
      {"key Right\nkey Enter\n", 15, 25, 7, "Istruz.", 14, 0, 1, 1, 1},
      {"key Right\nkey Enter\nkey Enter\n", 15, 25, 7, "F I N E", 10, 0, 1, 2, 2},
      {"key Right\nkey Enter\nkey Enter\nkey Enter\n", 15, 25, 7, "Partita", 15, 0, 1, 0, 3},
      {"key Right\nkey Right\nkey Enter\n", 19, 25, 3, " 2 ", 13, 0, 2, 0, 1},
      {"key Right\nkey Right\nkey Enter\nkey Enter\n", 19, 25, 3, " 3 ", 14, 0, 3, 0, 2},
      {"key Right\nkey Right\nkey Enter\nkey Enter\nkey Enter\n", 19, 25, 3, " 1 ", 12, 0, 1, 0, 3},
      // With the sound off the changes are silent.
      {"key Enter\nkey Right\nkey Enter\nkey Right\nkey Enter\n", 19, 25, 3, " 2 ", 13, 1, 2, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    GameDir dir;
    MenuRun m;
    m.run(dir, c.keys);
    EXPECT_EQ(cells_text(m.r.screen, c.row, c.column, c.n), c.shown);
    // One column in from the start, so that for the difficulty the digit is checked and not the
    // blank before it.
    EXPECT_EQ(m.r.screen.cell(c.row, c.column + 1).fg, c.fg);
    EXPECT_EQ(m.sound_off, c.sound_off);
    EXPECT_EQ(m.difficulty, c.difficulty);
    EXPECT_EQ(m.activity, c.activity);
    EXPECT_EQ(m.tunes(), c.clicks);
    EXPECT_FALSE(m.returned);
  }
}

// On the other two boxes the space bar must leave the menu open. The last case goes once round the
// cycle before it stops on the activity box, to show that the box counts and not the number of
// steps.
TEST(Menu, SpaceBarEndsOnlyOnTheActivityBox) {
  struct Case {
    const char* keys;
    bool returned;
    Int16 activity;
  } cases[] = {
      {"key Space\n", false, 0},
      {"key Right\nkey Right\nkey Space\n", false, 0},
      {"key Right\nkey Space\n", true, 0},
      {"key Right\nkey Enter\nkey Space\n", true, 1},
      {"key Right\nkey Enter\nkey Enter\nkey Space\n", true, 2},
      {"key Right\nkey Right\nkey Right\nkey Right\nkey Space\n", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    GameDir dir;
    MenuRun m;
    m.run(dir, c.keys);
    EXPECT_EQ(m.returned, c.returned);
    // The activity is compared in the cases that stay open too, since the space bar must not
    // change it.
    EXPECT_EQ(m.activity, c.activity);
  }
}

TEST(Menu, EntryToneOnlyWithTheSpeakerAndTheSoundOn) {
  struct Case {
    Int16 sound_off, device;
    bool tone;
  } cases[] = {{0, 0, true}, {1, 0, false}, {0, 1, false}, {0, 2, false}};
  for (const Case& c : cases) {
    GameDir dir;
    MenuRun m;
    m.sound_off = c.sound_off, m.device = c.device;
    // Enter is pressed on the activity box because on the sound box it would flip the very switch
    // under test. The click count then depends on the sound setting alone.
    m.run(dir, "key Right\nkey Enter\n");
    const auto tones = events_with(m.r.log, "\"event\":\"tone\"");
    // An assertion that ends the test, because the next check reads the first tone and would be
    // out of range without it.
    ASSERT_EQ(tones.size(), c.tone ? 1u : 0u) << c.sound_off << " " << c.device;
    if (c.tone) {
      EXPECT_NE(tones[0].find("\"hz\":3000,\"ticks\":0.4"), std::string::npos) << tones[0];
    }
    // The Enter click sounds with a Sound Blaster too, as long as the sound is on.
    EXPECT_EQ(m.tunes(), c.sound_off == 0 ? 1 : 0);
  }
}

TEST(Menu, MissingPictureIsFatal) {
  GameDir dir;
  // The picture has to go before the run starts, because the menu loads it while drawing. The
  // error must pass out through run_script() to the test.
  std::filesystem::remove(dir.path() / "steara.grh");
  MenuRun m;
  EXPECT_THROW(m.run(dir, ""), Fatal);
}

}  // namespace
}  // namespace vorn
