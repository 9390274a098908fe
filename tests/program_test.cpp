// The whole run: start-up in its order, the menu's activities, and the
// shutdown with its voice, renames, mode changes and goodbye line.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "machine/fatal.hpp"
#include "hosts/headless/headless_host.hpp"
#include "machine/pc.hpp"
#include "screens/program.hpp"
#include "support/game_dir.hpp"
#include "support/test_host.hpp"

namespace vorn {
namespace {

using test::cells_text;
using test::events_with;
using test::GameDir;
using test::run_script;

const char* kDelivered[] = {"sound.pch", "sound2.pch", "final.snd", "presen.snd", "vittor.snd"};

// The content is a placeholder: the tests look only at which names exist after a run, through
// dir.has.
void deliver_sound_files(const GameDir& dir) {
  for (const char* f : kDelivered) dir.write(f, "delivered");
}

// Returns the command lines in log order. The 8 is the length of the marker "line":" including its
// quotes, and the text runs to the next quote, so a command holding a quote itself would be cut
// there.
std::vector<std::string> command_lines(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  for (const std::string& e : events_with(log, "\"event\":\"command\"")) {
    const auto from = e.find("\"line\":\"") + 8;
    out.push_back(e.substr(from, e.find('"', from) - from));
  }
  return out;
}

// Searching for the key with its colon skips the event's own name: in "event":"mode" no colon
// follows. The number starts 7 characters on, and stoi stops at the first character that is no
// digit.
std::vector<int> modes(const std::vector<std::string>& log) {
  std::vector<int> out;
  for (const std::string& e : events_with(log, "\"event\":\"mode\"")) out.push_back(std::stoi(e.substr(e.find("\"mode\":") + 7)));
  return out;
}

// Processor class, sound device, the title page's key.
const std::string kToMenu = "key Enter\nkey Enter\nkey x\n";
// From the menu: the activity box, "F I N E", confirmed.
const std::string kEnd = "key Right\nkey Enter\nkey Enter\nkey Space\n";

TEST(Program, StartUpInItsOrder) {
  struct Step {
    const char* script;
    int mode;
    int row, column;
    const char* text;
  } steps[] = {
      {"", 0, 6, 33, "- Microprocessore -"},
      {"key Enter\n", 0, 4, 32, "- Scelta del suono -"},
      {"key Enter\nkey Enter\n", 8, 7, 33, "P R E S E N T A"},
      {"key Enter\nkey Enter\nkey x\n", 7, 12, 16, "M  E  N  U"},
  };
  // Each step starts afresh in its own directory with a script one key longer than the last, and
  // checks the screen on which the keys run out.
  for (const Step& st : steps) {
    SCOPED_TRACE(st.script);
    GameDir dir;
    const HeadlessResult r = run_script(dir, st.script);
    const Screen& s = r.screen;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(s.mode(), st.mode);
    EXPECT_EQ(cells_text(s, st.row, st.column, int(std::string(st.text).size())), st.text);
    // Only the text-mode steps carry the title line. It is 29 characters long from column 28, so
    // column 27 must still be blank.
    if (st.mode == 0) {
      EXPECT_EQ(cells_text(s, 2, 28, 29), "***** VORN VERSIONE 1.5 *****");
      EXPECT_EQ(s.cell(2, 28).fg, 15);
      EXPECT_EQ(s.cell(2, 27).ch, ' ');
      EXPECT_EQ(s.cell(1, 1).bg, 0);
      EXPECT_EQ(s.cell(25, 80).bg, 0) << "cleared in black, not in the highlight's grey";
    }
  }
  // The sound choice stands alone on its screen, under the title line.
  GameDir dir;
  const Screen s = run_script(dir, "key Enter\n").screen;
  // 0xCD is the double horizontal line of the PC character set; below, 0x11 and 0xD9 together draw
  // the Enter key's bent arrow.
  EXPECT_EQ(cells_text(s, 6, 33, 19), std::string(19, '\xCD'));
  EXPECT_EQ(cells_text(s, 10, 34, 17), "Sound Blaster Pro");
  EXPECT_EQ(cells_text(s, 20, 36, 13), "<\x11\xD9>=conferma");
}

TEST(Program, InstructionsComeBackToTheMenu) {
  GameDir dir;
  const HeadlessResult r = run_script(dir, kToMenu + "key Right\nkey Enter\nkey Space\nwait 500\nkey Esc\n");
  EXPECT_EQ(r.screen.mode(), 7);
  EXPECT_EQ(cells_text(r.screen, 12, 16, 10), "M  E  N  U");
  EXPECT_EQ(cells_text(r.screen, 15, 25, 7), "Istruz.");
  // Mode 8 is the title page and mode 7 the menu, so this also proves that the instructions change
  // no mode on the way in or out.
  EXPECT_EQ(modes(r.log), (std::vector<int>{8, 7}));
}

TEST(Program, Shutdown) {
  const std::vector<std::string> renames = {"ren *.snd *.voc", "ren sound.pch vplay.exe", "ren sound2.pch play.exe"};
  // Each rename with its two names swapped, the single files first and the wildcard last.
  const std::vector<std::string> back = {"ren vplay.exe sound.pch", "ren play.exe sound2.pch", "ren *.voc *.snd"};
  const auto join = [](std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // Device 0 runs no command at all. Device 1 plays through vplay, which is sound.pch renamed, and
  // device 2 through play, from sound2.pch. Turning the sound off in the menu drops only the final
  // voice: presen has already played by then, which leaves 3 + 1 + 3 = 7 commands.
  struct Case {
    const char* device;
    bool sound_off;
    std::vector<std::string> commands;
  } cases[] = {
      {"\" 0\"\r\n", false, {}},
      {"\" 0\"\r\n", true, {}},
      {"\" 1\"\r\n", false, join({renames, {"vplay /q presen", "vplay /q final"}, back})},
      {"\" 1\"\r\n", true, join({renames, {"vplay /q presen"}, back})},
      {"\" 2\"\r\n", false, join({renames, {"play /q presen", "play /q final"}, back})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.device) + (c.sound_off ? " sound off" : ""));
    GameDir dir;
    dir.write("sound.cop", c.device);
    deliver_sound_files(dir);
    // The extra Enter has to come after kToMenu, because the start-up screens would take it as one
    // of their own answers.
    const HeadlessResult r = run_script(dir, kToMenu + (c.sound_off ? "key Enter\n" : "") + kEnd);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(command_lines(r.log), c.commands);
    for (const char* f : kDelivered) EXPECT_TRUE(dir.has(f)) << f << " has its delivered name again";
    const std::vector<int> m = modes(r.log);
    // Guards the m.end() - 3 below, which would be out of range with fewer than three mode
    // changes.
    ASSERT_GE(m.size(), 3u);
    EXPECT_EQ(std::vector<int>(m.end() - 3, m.end()), (std::vector<int>{0, 2, 0}));

    const Screen& s = r.screen;
    EXPECT_EQ(s.mode(), 0);
    EXPECT_EQ(s.columns(), 80);
    EXPECT_EQ(cells_text(s, 1, 1, 42), "Grazie per aver giocato a VORN 2 ........ ");
    // Columns 27 to 32 hold "VORN 2": the 26 characters before it end with the space after "a".
    // Those six cells blink in colour 10 and the rest are plain 7; column 42, the trailing space,
    // is not checked.
    for (int col = 1; col <= 41; ++col) {
      const bool vorn = col >= 27 && col <= 32;
      EXPECT_EQ(s.cell(1, col).fg, vorn ? 10 : 7) << col;
      EXPECT_EQ(s.cell(1, col).blink, vorn) << col;
      EXPECT_EQ(s.cell(1, col).bg, 0) << col;
    }
    // The goodbye line ends with a line feed, so the cursor waits at the start of an empty second
    // row.
    EXPECT_EQ(s.row(), 2);
    EXPECT_EQ(s.column(), 1);
    EXPECT_EQ(cells_text(s, 2, 1, 80), std::string(80, ' '));
  }
}

// The single Enter answers the processor question, and the run fails when it goes on to the sound
// choice without its file. The processor file must be intact after the failure.
TEST(Program, MissingRecordFileEndsWithTheFatalReport) {
  GameDir dir;
  std::filesystem::remove(dir.path() / "sound.cop");
  const HeadlessResult r = run_script(dir, "key Enter\n");
  EXPECT_EQ(r.status, 255);
  const auto fatal = events_with(r.log, "\"event\":\"fatal\"");
  ASSERT_EQ(fatal.size(), 1u);
  EXPECT_NE(fatal[0].find("File not found"), std::string::npos);
  EXPECT_EQ(dir.read("proce.tip"), "\" 1\"\r\n");
}

// A host whose window is closed as soon as the game waits with no key left.
struct ClosingHost : test::TestHost {
  // A wait with a finite deadline still goes to TestHost even when no key is left, so timed pauses
  // run their course and only an endless wait closes the window.
  void wait(PC& pc, double deadline_ms, bool wake_on_key) override {
    if (typed.empty() && deadline_ms == std::numeric_limits<double>::infinity()) throw QuitRequested{};
    TestHost::wait(pc, deadline_ms, wake_on_key);
  }
};

TEST(Program, ClosingTheWindowGivesTheFilesBackTheirNames) {
  // The window closes at the menu, at the sound choice and on the title page in turn. The second
  // case expects no commands, since the renames follow the confirmed choice. In the third they are
  // done and presen has played, so closing must undo them, without the final voice.
  struct Case {
    const char* device;
    std::vector<const char*> keys;
    std::vector<std::string> commands;
  } cases[] = {
      {"\" 0\"\r\n", {"\r", "\r", "x"}, {}},
      {"\" 1\"\r\n", {"\r"}, {}},
      {"\" 1\"\r\n",
       {"\r", "\r"},
       {"ren *.snd *.voc", "ren sound.pch vplay.exe", "ren sound2.pch play.exe", "vplay /q presen",
        "ren vplay.exe sound.pch", "ren play.exe sound2.pch", "ren *.voc *.snd"}},
  };
  for (const Case& c : cases) {
    GameDir dir;
    dir.write("sound.cop", c.device);
    deliver_sound_files(dir);
    ClosingHost host;
    for (const char* k : c.keys) host.typed.push_back(k);
    PC pc(host, dir.path());
    EXPECT_EQ(run_vorn(pc), 0);
    std::vector<std::string> lines;
    // The same extraction as command_lines, from the events the host collected itself.
    for (const std::string& e : host.events)
      if (e.find("\"event\":\"command\"") != std::string::npos) {
        const auto from = e.find("\"line\":\"") + 8;
        lines.push_back(e.substr(from, e.find('"', from) - from));
      }
    EXPECT_EQ(lines, c.commands);
    for (const char* f : kDelivered) EXPECT_TRUE(dir.has(f)) << f;
    EXPECT_EQ(pc.screen().mode(), 0);
    EXPECT_EQ(pc.screen().columns(), 80);
  }
}

// The window closed while the fatal report waits for its key: the run still
// ends as a failure.
TEST(Program, ClosingTheWindowOverTheFatalReportStillFails) {
  // The one key answers the processor question, so the report that follows finds none left and its
  // endless wait throws QuitRequested. The result must stay 255, not the 0 of an ordinary close.
  GameDir dir;
  std::filesystem::remove(dir.path() / "sound.cop");
  ClosingHost host;
  host.typed.push_back("\r");
  PC pc(host, dir.path());
  EXPECT_EQ(run_vorn(pc), 255);
  bool reported = false;
  for (const std::string& e : host.events) reported = reported || e.find("\"event\":\"fatal\"") != std::string::npos;
  EXPECT_TRUE(reported);
  EXPECT_EQ(pc.screen().mode(), 0);
  EXPECT_EQ(pc.screen().columns(), 80);
}

// Without the start-up questions: no title line and no choice screens, the
// stored answers used as confirmed (a Sound Blaster's renames included), the
// two files left as they are; a missing file still fails where it did.
TEST(Shell, WithoutTheQuestionsTheStoredAnswersAreUsed) {
  const auto skipping = [](PC& pc) { return run_vorn_with(pc, {.ask_questions = false}); };
  {
    GameDir dir;
    dir.write("sound.cop", "\" 1\"\r\n");
    deliver_sound_files(dir);
    // The script sends no key before the dump, so "first" shows what appears without any answer.
    const HeadlessResult r = run_headless(dir.path(), "dump first\n", {}, skipping);
    const std::string& first = r.dumps.at("first");
    EXPECT_EQ(first.find("VORN VERSIONE"), std::string::npos);
    EXPECT_EQ(first.find("Microprocessore"), std::string::npos);
    const std::vector<std::string> lines = command_lines(r.log);
    // Only the first three commands are compared, as others may follow them; the size check keeps
    // begin() + 3 in range.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
              (std::vector<std::string>{"ren *.snd *.voc", "ren sound.pch vplay.exe", "ren sound2.pch play.exe"}));
    for (const std::string& e : r.log) EXPECT_EQ(e.find("\"event\":\"write\""), std::string::npos) << e;
    EXPECT_EQ(dir.read("sound.cop"), "\" 1\"\r\n");
  }
  {
    // The processor file is still read although its question is not asked, so its absence ends the
    // run with 255.
    GameDir dir;
    std::filesystem::remove(dir.path() / "proce.tip");
    const HeadlessResult r = run_headless(dir.path(), "", {}, skipping);
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.dumps.at("final").find("PROCES"), std::string::npos) << r.dumps.at("final");
  }
}

}  // namespace
}  // namespace vorn
