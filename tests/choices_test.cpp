// The processor and sound choices at start-up: their boxes, the highlight,
// the keys, and the record files they read and write back.
#include <gtest/gtest.h>

#include <string>

#include "machine/fatal.hpp"
#include "hosts/headless/headless_host.hpp"
#include "machine/pc.hpp"
#include "screens/session.hpp"
#include "screens/start_questions.hpp"
#include "support/game_dir.hpp"

namespace vorn {
namespace {

using test::cells_text;
using test::events_with;
using test::GameDir;
using test::run_script;

// Column 34 is where an option's text begins. That one cell, colour 1 on background 7, stands for
// the whole line.
bool highlighted(const Screen& s, int row) {
  const Cell& c = s.cell(row, 34);
  return c.fg == 1 && c.bg == 7;
}

// `returned` stays false when the script runs out while the question still waits for Enter;
// `r.screen` then shows the question as the player would see it.
struct ProcessorRun {
  HeadlessResult r;
  Session session;
  bool returned = false;
};

ProcessorRun run_processor_choice(const GameDir& dir, const std::string& script) {
  ProcessorRun out;
  out.r = run_script(dir, script, [&](PC& pc) {
    choose_processor(pc, out.session);
    out.returned = true;
    return 0;
  });
  return out;
}

TEST(ProcessorChoice, DrawsItsBoxesAndHelpUnderTheTitleLine) {
  GameDir dir;
  // With no keys the run stops at the open question, so the screen holds the boxes and the
  // highlight that the directory's own proce.tip gives.
  const auto run = run_processor_choice(dir, "");
  const Screen& s = run.r.screen;
  EXPECT_EQ(cells_text(s, 6, 33, 19), "- Microprocessore -");
  EXPECT_EQ(s.cell(6, 33).fg, 14);
  // The boxes are drawn with code page 437's double lines: corners C9, BB, C8 and BC, CD across
  // and BA down the sides. Each is 21 wide from column 32, so its right side is at column 52.
  EXPECT_EQ(cells_text(s, 8, 32, 21), "\xC9" + std::string(19, '\xCD') + "\xBB");
  EXPECT_EQ(cells_text(s, 14, 32, 21), "\xC8" + std::string(19, '\xCD') + "\xBC");
  EXPECT_EQ(cells_text(s, 16, 32, 21), "\xC9" + std::string(19, '\xCD') + "\xBB");
  EXPECT_EQ(cells_text(s, 22, 32, 21), "\xC8" + std::string(19, '\xCD') + "\xBC");
  for (int row : {9, 11, 13, 17, 21}) {
    EXPECT_EQ(s.cell(row, 32).ch, 0xBA) << row;
    EXPECT_EQ(s.cell(row, 52).ch, 0xBA) << row;
    EXPECT_EQ(s.cell(row, 52).fg, 15) << row;
  }
  EXPECT_EQ(cells_text(s, 10, 34, 17), "tipo Lento ......");
  EXPECT_EQ(cells_text(s, 12, 34, 17), "tipo Veloce......");
  EXPECT_EQ(cells_text(s, 18, 34, 17), "<\x18 o \x19>=seleziona");
  EXPECT_EQ(cells_text(s, 20, 36, 13), "<\x11\xD9>=conferma");
  EXPECT_EQ(s.cell(18, 34).fg, 14);
  // The text starts at column 34 with `<`, which puts the two arrows at 35 and 39; they have a
  // colour of their own.
  for (int c : {35, 39}) EXPECT_EQ(s.cell(18, c).fg, 10);
  EXPECT_EQ(s.cell(20, 37).fg, 10);
  EXPECT_EQ(s.cell(20, 38).fg, 10);
  EXPECT_TRUE(highlighted(s, 10));
  EXPECT_FALSE(highlighted(s, 12));
  EXPECT_FALSE(run.returned);
}

// The file's value, the keys, and what comes of them. A value outside 1 and
// 2 is offered as the nearest class and written back as confirmed.
TEST(ProcessorChoice, KeysFileAndSpeedFactor) {
  // Row 10 goes with class 1 and no delay, row 12 with class 2 and a delay of 140. The highlight
  // stops at both ends instead of wrapping: a second Down stays on row 12. Capital P and H move it
  // as Down and Up do, while small p, Left and Space leave it alone. In the file, 1.6 is rounded
  // to 2, and text that is no number ends up as class 1.
  struct Case {
    const char* file;
    const char* keys;
    int row;  // highlighted before Enter
    Int16 delay;
    const char* written;
  } cases[] = {
      {"\" 1\"\r\n", "", 10, 0, "\" 1\"\r\n"},
      {"\" 2\"\r\n", "", 12, 140, "\" 2\"\r\n"},
      {"\" 1\"\r\n", "key Down\n", 12, 140, "\" 2\"\r\n"},
      {"\" 2\"\r\n", "key Up\n", 10, 0, "\" 1\"\r\n"},
      {"\" 2\"\r\n", "key Down\nkey Down\n", 12, 140, "\" 2\"\r\n"},
      {"\" 1\"\r\n", "key Up\n", 10, 0, "\" 1\"\r\n"},
      {"\" 1\"\r\n", "type P\n", 12, 140, "\" 2\"\r\n"},
      {"\" 2\"\r\n", "type H\n", 10, 0, "\" 1\"\r\n"},
      {"\" 1\"\r\n", "type p\nkey Left\nkey Space\n", 10, 0, "\" 1\"\r\n"},
      {"\" 7\"\r\n", "", 12, 140, "\" 2\"\r\n"},
      {"\"-3\"\r\n", "", 10, 0, "\" 1\"\r\n"},
      {"\"veloce\"\r\n", "", 10, 0, "\" 1\"\r\n"},
      {"\" 1.6\"\r\n", "", 12, 140, "\" 2\"\r\n"},
      {"\" 99999999\"\r\n", "", 12, 140, "\" 2\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " / " + c.keys);
    // Both runs of a case share this directory. The first stops short of Enter and must leave the
    // file as it was, so that the second starts from the same value and differs by that one key.
    GameDir dir;
    dir.write("proce.tip", c.file);
    const auto before = run_processor_choice(dir, c.keys);
    EXPECT_TRUE(highlighted(before.r.screen, c.row));
    EXPECT_FALSE(highlighted(before.r.screen, c.row == 10 ? 12 : 10));
    EXPECT_EQ(before.r.screen.cell(c.row == 10 ? 12 : 10, 34).fg, 15);
    EXPECT_EQ(dir.read("proce.tip"), c.file) << "written before Enter";

    const auto after = run_processor_choice(dir, std::string(c.keys) + "key Enter\n");
    EXPECT_TRUE(after.returned);
    EXPECT_EQ(delay_factor(after.session.processor), c.delay);
    EXPECT_EQ(dir.read("proce.tip"), c.written);
  }
}

// GameDir supplies a proce.tip, so it has to be removed first. The script would answer the
// question, which shows that the failure comes from the file and not from a lack of keys.
TEST(ProcessorChoice, MissingFileIsFatalBeforeTheSpeedIsSet) {
  GameDir dir;
  std::filesystem::remove(dir.path() / "proce.tip");
  Session session;
  EXPECT_THROW(run_script(dir, "key Down\nkey Enter\n", [&](PC& pc) {
    choose_processor(pc, session);
    return 0;
  }), Fatal);
  EXPECT_EQ(delay_factor(session.processor), 0);
}

struct SoundRun {
  HeadlessResult r;
  Session session;
  bool returned = false;
};

// `voice_player` is set beforehand so that a test can tell a choice that leaves it alone from one
// that overwrites it.
SoundRun run_sound_choice(const GameDir& dir, const std::string& script, const std::string& voice_player = "") {
  SoundRun out;
  out.session.voice_player = voice_player;
  out.r = run_script(dir, script, [&](PC& pc) {
    choose_sound_device(pc, out.session);
    out.returned = true;
    return 0;
  });
  return out;
}

TEST(SoundChoice, DrawsThreeOptionsInTheTallerBox) {
  GameDir dir;
  const auto run = run_sound_choice(dir, "");
  const Screen& s = run.r.screen;
  EXPECT_EQ(cells_text(s, 4, 32, 20), "- Scelta del suono -");
  EXPECT_EQ(s.cell(4, 32).fg, 14);
  EXPECT_EQ(cells_text(s, 6, 32, 21), "\xC9" + std::string(19, '\xCD') + "\xBB");
  for (int row = 7; row <= 13; ++row) EXPECT_EQ(s.cell(row, 52).ch, 0xBA) << row;
  EXPECT_EQ(cells_text(s, 14, 32, 21), "\xC8" + std::string(19, '\xCD') + "\xBC");
  EXPECT_EQ(cells_text(s, 8, 32, 21), "\xBA PC Speaker....... \xBA");
  EXPECT_EQ(cells_text(s, 10, 34, 17), "Sound Blaster Pro");
  EXPECT_EQ(cells_text(s, 12, 34, 17), "Sound Blaster -16");
  EXPECT_EQ(cells_text(s, 18, 34, 17), "<\x18 o \x19>=seleziona");
  EXPECT_EQ(cells_text(s, 20, 36, 13), "<\x11\xD9>=conferma");
  // The speaker line is highlighted from column 34; the blanks around it stay black.
  EXPECT_TRUE(highlighted(s, 8));
  // The option's 17 characters take columns 34 to 50, so 33 and 51 are the blanks just outside the
  // highlight.
  EXPECT_EQ(s.cell(8, 33).bg, 0);
  EXPECT_EQ(s.cell(8, 51).bg, 0);
  EXPECT_EQ(s.cell(8, 50).bg, 7);
}

// The row is 8 plus twice the device, and values outside 0 to 2 go to the nearer end: 5 becomes 2
// and -1 becomes 0. The speaker leaves the voice player as it was and runs no commands; both Sound
// Blasters run the same three renames, whichever player they name.
TEST(SoundChoice, KeysFileDeviceAndRenames) {
  const std::vector<std::string> renames = {"ren *.snd *.voc", "ren sound.pch vplay.exe", "ren sound2.pch play.exe"};
  struct Case {
    const char* file;
    const char* keys;
    int row;
    Int16 device;
    const char* voice_player;
    const char* written;
  } cases[] = {
      {"\" 0\"\r\n", "", 8, 0, "left alone", "\" 0\"\r\n"},
      {"\" 1\"\r\n", "", 10, 1, "vplay /q", "\" 1\"\r\n"},
      {"\" 2\"\r\n", "", 12, 2, "play /q", "\" 2\"\r\n"},
      {"\" 0\"\r\n", "key Down\nkey Down\nkey Down\n", 12, 2, "play /q", "\" 2\"\r\n"},
      {"\" 2\"\r\n", "key Up\nkey Up\nkey Up\n", 8, 0, "left alone", "\" 0\"\r\n"},
      {"\" 0\"\r\n", "type P\n", 10, 1, "vplay /q", "\" 1\"\r\n"},
      {"\" 1\"\r\n", "type H\ntype h\n", 8, 0, "left alone", "\" 0\"\r\n"},
      {"\" 5\"\r\n", "", 12, 2, "play /q", "\" 2\"\r\n"},
      {"\"-1\"\r\n", "", 8, 0, "left alone", "\" 0\"\r\n"},
      {"\"blaster\"\r\n", "", 8, 0, "left alone", "\" 0\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " / " + c.keys);
    GameDir dir;
    dir.write("sound.cop", c.file);
    const auto before = run_sound_choice(dir, c.keys, "left alone");
    for (int row : {8, 10, 12}) EXPECT_EQ(highlighted(before.r.screen, row), row == c.row) << row;

    const auto after = run_sound_choice(dir, std::string(c.keys) + "key Enter\n", "left alone");
    EXPECT_TRUE(after.returned);
    EXPECT_EQ(static_cast<Int16>(after.session.sound_device), c.device);
    EXPECT_EQ(after.session.voice_player, c.voice_player);
    EXPECT_EQ(dir.read("sound.cop"), c.written);
    std::vector<std::string> commands;
    // Cuts the command out of a log entry: the text begins 8 characters after the start of
    // `"line":"` and runs to the entry's last quote. This needs `line` to be the entry's last
    // quoted value, since anything quoted after it would be taken along.
    for (const std::string& e : events_with(after.r.log, "\"event\":\"command\""))
      commands.push_back(e.substr(e.find("\"line\":\"") + 8, e.rfind('"') - e.find("\"line\":\"") - 8));
    // Compares the whole list, so a missing, extra or reordered command fails too.
    EXPECT_EQ(commands, c.device > 0 ? renames : std::vector<std::string>{});
  }
}

// Looks at the files themselves, where the test above reads only the logged commands. Device 1
// uses vplay, yet play.exe must appear as well, since both players are renamed for either card.
TEST(SoundChoice, ASoundBlasterGivesPlayersAndVoicesTheirWorkingNames) {
  GameDir dir;
  dir.write("sound.cop", "\" 1\"\r\n");
  for (const char* f : {"sound.pch", "sound2.pch", "final.snd", "presen.snd"}) dir.write(f, "x");
  run_sound_choice(dir, "key Enter\n");
  for (const char* f : {"vplay.exe", "play.exe", "final.voc", "presen.voc"}) EXPECT_TRUE(dir.has(f)) << f;
  for (const char* f : {"sound.pch", "sound2.pch", "final.snd", "presen.snd"}) EXPECT_FALSE(dir.has(f)) << f;
}

}  // namespace
}  // namespace vorn
