// The headless machine: scripts, the virtual clock, dumps and the log.
#include "hosts/headless/headless_host.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "formats/dump.hpp"
#include "machine/fatal.hpp"
#include "screens/fatal_report.hpp"
#include "machine/pc.hpp"
#include "hosts/text_rows.hpp"
#include "machine/time_of_day.hpp"
#include "sound_measure.hpp"

namespace vorn {
namespace {

// Keeps empty lines inside the text, which the dump tests need to count rows. A newline at the
// very end adds no extra line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Reads in binary so that PNG and recording bytes come back unchanged. A file that cannot be
// opened gives an empty string, not an error.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A folder named after the running test and removed with its contents at the end of the scope. It
// must be made inside a test, since the name comes from current_test_info(), and once per test: a
// second one would get the same path and empty the first.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    path = std::filesystem::temp_directory_path() /
           ("vorn-headless-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run that ended early may have left under the same name.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

// The keys a program read, with the virtual time each came.
struct Reads {
  std::vector<std::pair<double, std::string>> keys;
};

TEST(HeadlessScript, ParsesDirectivesCommentsAndTypedText) {
  const auto d = parse_script("# a comment\n\nkey Enter\r\n  key s\ntype a b\nwait 250\nidle\ndump menu-1\n");
  ASSERT_EQ(d.size(), 8u);
  EXPECT_EQ(d[0].kind, Directive::Kind::Key);
  EXPECT_EQ(d[0].text, "\r");
  EXPECT_EQ(d[0].line, 3);
  EXPECT_EQ(d[1].text, "s");
  // type keeps its blanks: a, space, b
  EXPECT_EQ(d[2].text, "a");
  EXPECT_EQ(d[3].text, " ");
  EXPECT_EQ(d[4].text, "b");
  EXPECT_EQ(d[4].line, 5);
  EXPECT_EQ(d[5].kind, Directive::Kind::Wait);
  EXPECT_EQ(d[5].ms, 250);
  EXPECT_EQ(d[6].kind, Directive::Kind::Idle);
  EXPECT_EQ(d[7].kind, Directive::Kind::Dump);
  EXPECT_EQ(d[7].text, "menu-1");
  // The arrow key is two characters, the first of them NUL. The length is given because a plain
  // literal would end at the NUL.
  EXPECT_EQ(parse_script("key Up\n")[0].text, std::string("\0H", 2));
  EXPECT_TRUE(parse_script("").empty());
}

TEST(HeadlessScript, BadLinesAreErrorsNamingTheLine) {
  const struct {
    const char* script;
    int line;
  } cases[] = {
      {"jump 3\n", 1},
      {"# fine\n\nkey Enter\nkey Return\n", 4},
      {"key\n", 1},
      {"key ab\n", 1},
      {"wait\n", 1},
      {"wait -5\n", 1},
      {"wait 1e3\n", 1},
      {"wait soon\n", 1},
      {"pause\n", 1},
      {"pause -1\n", 1},
      {"idle now\n", 1},
      {"dump\n", 1},
      {"idle\ndump ../outside\n", 2},
      {"dump sub/x\n", 1},
      {"type caffè\n", 1},
  };
  // A script that is accepted is reported and the loop goes on, so one run shows every bad row.
  // The line number is checked both as a field and in the message.
  for (const auto& c : cases) {
    try {
      parse_script(c.script);
      ADD_FAILURE() << "accepted: " << c.script;
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.line, c.line) << c.script;
      EXPECT_NE(std::string(e.what()).find("line " + std::to_string(c.line)), std::string::npos);
    }
  }
}

TEST(HeadlessRun, BadScriptStopsBeforeTheGameStarts) {
  bool ran = false;
  EXPECT_THROW(run_headless(".", "key Enter\nfly\n", {}, [&](PC&) { ran = true; return 0; }), ScriptError);
  EXPECT_FALSE(ran);
}

TEST(HeadlessRun, KeysArriveAtTheirVirtualTimeAndTheRunStopsWhenTheScriptEnds) {
  // Kept outside the program because the program never returns: the wait that finds the script
  // over ends it, and the keys read so far must outlive it.
  Reads r;
  const auto res = run_headless(".", "key a\nwait 1000\nkey Esc\nwait 40\ntype xy\n", {}, [&](PC& pc) {
    for (;;) {
      std::string k = pc.wait_key();
      r.keys.emplace_back(pc.clock_ms(), k);
    }
    // Never reached; it only gives the lambda its int result. The status 0 checked below shows
    // that the 7 was not used.
    return 7;
  });
  EXPECT_EQ(res.status, 0);
  const std::vector<std::pair<double, std::string>> want = {
      {0, "a"}, {1000, "\x1b"}, {1040, "x"}, {1040, "y"}};
  EXPECT_EQ(r.keys, want);
  EXPECT_EQ(res.end_ms, 1040);
  EXPECT_EQ(res.log.back(), R"({"t":1040,"event":"exit","status":0})");
}

TEST(HeadlessRun, WaitsAdvanceTheClockAtOnceAndTheProgramsStatusEndsTheRun) {
  // The script's long wait keeps the run alive well past the program's end, so here it is the
  // program's return that ends it.
  const auto res = run_headless(".", "wait 100000\n", {}, [](PC& pc) {
    pc.set_screen_mode(8);
    pc.pause_until(250);
    pc.log(R"("event":"tune","text":"L50O5c")");
    // A game-like loop: a short timed read each step.
    double t = pc.clock_ms();
    // The deadlines are absolute and add up: 250 + 100 * 14 = 1650, the time of the last two log
    // lines.
    for (int i = 0; i < 100; ++i) {
      t += 14;
      pc.read_key_until(t);
    }
    pc.log(R"("event":"step")");
    return 3;
  });
  EXPECT_EQ(res.status, 3);
  const std::vector<std::string> want = {
      R"({"t":0,"event":"mode","mode":8})",
      R"({"t":250,"event":"tune","text":"L50O5c"})",
      R"({"t":1650,"event":"step"})",
      R"({"t":1650,"event":"exit","status":3})",
  };
  EXPECT_EQ(res.log, want);
}

TEST(HeadlessRun, TheQueueHoldsFifteenKeys) {
  Reads r;
  run_headless(".", "type abcdefghijklmnopqrst\nwait 10\nkey Z\n", {}, [&](PC& pc) {
    pc.pause_until(5);  // the keys are typed while the game is busy
    // The order in which the two arguments are evaluated is not fixed, so this test compares the
    // keys and not their times.
    for (;;) r.keys.emplace_back(pc.clock_ms(), pc.wait_key());
    return 0;
  });
  std::string got;
  for (const auto& [t, k] : r.keys) got += k;
  // Of the twenty letters typed at 0 the first fifteen, a to o, are kept and p to t are lost. Z
  // comes at 10, when the reads from 5 on have emptied the queue, and so gets in.
  EXPECT_EQ(got, "abcdefghijklmnoZ");
}

TEST(HeadlessRun, IdleRunsUntilTheGameFindsTheQueueEmpty) {
  // Starts at a time no run can have, so a program stopped before its second screen fails the
  // check.
  double second_screen_at = -1;
  const auto res = run_headless(".", "key x\nkey y\nidle\ndump after\n", {}, [&](PC& pc) {
    pc.print_text("first");
    pc.wait_key();
    pc.pause_until(500);  // busy: the second key waits in the queue
    pc.wait_key();
    pc.locate(1, 1);
    pc.print_text("second");
    second_screen_at = pc.clock_ms();
    // The first read to find the queue empty: it ends the idle, and the dump is taken with the
    // second screen already drawn. The run then stops at 500, without waiting for 5000.
    pc.read_key_until(5000);
    return 0;
  });
  EXPECT_EQ(second_screen_at, 500);
  EXPECT_EQ(lines_of(res.dumps.at("after"))[2].substr(0, 6), "second");
  // After the dump the script has ended: the game's next wait stops it.
  EXPECT_EQ(res.end_ms, 500);
}

TEST(HeadlessRun, AnIdleAfterAWaitEndsAtTheNextEmptyRead) {
  // A screen that only waits for a key, as the menu does: the wait ends, then
  // the idle, and the dump shows the screen before the next key comes.
  const auto res = run_headless(".", "wait 200\nidle\ndump waiting\nkey q\n", {}, [&](PC& pc) {
    pc.print_text("menu");
    const std::string k = pc.wait_key();
    pc.locate(1, 1);
    pc.print_text("got " + k);
    // Gives the run a wait to stop in once the script is over. The final dump therefore shows the
    // text printed after the key.
    pc.read_key_until(pc.clock_ms() + 100);
    return 0;
  });
  ASSERT_TRUE(res.dumps.count("waiting"));
  EXPECT_EQ(lines_of(res.dumps.at("waiting"))[2].substr(0, 4), "menu");
  EXPECT_EQ(lines_of(res.dumps.at("final"))[2].substr(0, 5), "got q");
}

TEST(HeadlessRun, MaxTimeStopsARunThatNeverEnds) {
  HeadlessOptions o;
  o.max_time_s = 2;
  const auto res = run_headless(".", "wait 999999\n", o, [](PC& pc) {
    // No deadline falls on the limit: 142 * 14 = 1988 and 143 * 14 = 2002. An end at exactly 2000
    // shows that the limit cuts a read short instead of waiting for it to finish.
    for (double t = 0;; t += 14) pc.read_key_until(t);
    return 1;
  });
  EXPECT_EQ(res.status, 0);
  EXPECT_EQ(res.end_ms, 2000);
}

TEST(HeadlessRun, AFatalReportWithNoKeyLeftEndsWith255) {
  // The empty script can never answer the report with a key. Status 255 tells this end from that
  // of a script that simply ran out, which gives 0.
  const auto res = run_headless(".", "", {}, [](PC& pc) {
    try {
      throw Fatal("File not found", "MENU");
    } catch (const Fatal& f) {
      return fatal_report(pc, f);
    }
  });
  EXPECT_EQ(res.status, 255);
  EXPECT_NE(res.dumps.at("final").find("File not found"), std::string::npos);
  EXPECT_EQ(res.log.back(), R"({"t":0,"event":"exit","status":255})");
}

TEST(HeadlessRun, TimeOfDayStartsAtTheClockAndMovesInTicks) {
  HeadlessOptions o;
  // Hours, minutes, seconds and hundredths: a tenth of a second before midnight.
  o.clock = {23, 59, 59, 90};
  std::vector<float> seen;
  run_headless(".", "wait 1000\n", o, [&](PC& pc) {
    // A tick of the PC's timer lasts about 54.9 ms, so 54 and 55 lie on either side of the first
    // one. At 200 three ticks have passed, about 165 ms, and 86399.9 + 0.165 runs over midnight to
    // about 0.06.
    for (double t : {0.0, 54.0, 55.0, 200.0}) {
      pc.pause_until(t);
      seen.push_back(pc.seconds_since_midnight());
    }
    return 0;
  });
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_FLOAT_EQ(seen[0], 86399.9f);
  EXPECT_FLOAT_EQ(seen[1], 86399.9f);    // still inside the first tick
  EXPECT_FLOAT_EQ(seen[2], 86399.95f);   // one tick: 5 hundredths shown
  EXPECT_NEAR(seen[3], 0.06f, 0.001f);   // three ticks later: past midnight
}

TEST(HeadlessDump, TextModeShowsCharactersColoursAndBlinking) {
  const auto res = run_headless(".", "idle\ndump t\n", {}, [](PC& pc) {
    pc.clear_screen();
    pc.set_color(1, 15);
    pc.print_text("\x85\xdb", false);  // à█ blue on light grey
    pc.set_color(26);
    pc.print_text("!", false);  // blinking light green
    pc.locate(25, 80);
    pc.set_color(15, 0);
    pc.print_text("\xf8", false);
    pc.wait_key();
    return 0;
  });
  const auto l = lines_of(res.dumps.at("t"));
  ASSERT_EQ(l.size(), 1u + 4 * 26);
  EXPECT_EQ(l[0], "mode 0 columns 80");
  EXPECT_EQ(l[1], "");
  EXPECT_EQ(l[2], "à█!" + std::string(77, ' '));
  EXPECT_EQ(l[26], std::string(79, ' ') + "°");
  EXPECT_EQ(l[27], "");
  EXPECT_EQ(l[28], "11a" + std::string(77, '7'));
  EXPECT_EQ(l[52].back(), 'f');
  // Background 15 comes out as 7. It also holds for the third character, because set_color(26)
  // gives a foreground only.
  EXPECT_EQ(l[54], "777" + std::string(77, '0'));
  EXPECT_EQ(l[80], "..*" + std::string(77, '.'));
}

TEST(HeadlessDump, GraphicsCellsForgetTheirCharacterWhenPaintedOver) {
  const auto res = run_headless(".", "idle\ndump g\n", {}, [](PC& pc) {
    pc.set_screen_mode(7);
    pc.set_color(14);
    pc.locate(25, 1);
    pc.print_text(std::string(40, 'W'), false);
    // Cells are 8 x 8 pixels, so x 9 and 10 lie in column 2 and y 199 in row 25. Two pixels are
    // enough to make the cell lose its character and its colour.
    pc.draw_line(9, 199, 10, 199);  // through the second cell of row 25
    pc.wait_key();
    return 0;
  });
  const auto l = lines_of(res.dumps.at("g"));
  EXPECT_EQ(l[0], "mode 7 columns 40");
  EXPECT_EQ(l[2], std::string(40, ' '));
  EXPECT_EQ(l[26], "W " + std::string(38, 'W'));
  EXPECT_EQ(l[52], "e." + std::string(38, 'e'));
  // Row 25 of the background and blinking blocks: in a graphics mode they hold dots, even under
  // characters still known.
  EXPECT_EQ(l[78], std::string(40, '.'));
  EXPECT_EQ(l[104], std::string(40, '.'));
}

TEST(HeadlessFiles, DumpsLogAndFinalGoToTheOutDirectory) {
  TempDir out;
  HeadlessOptions o;
  o.out_dir = out.path;
  const auto res = run_headless(".", "idle\ndump shot\n", o, [](PC& pc) {
    pc.set_screen_mode(8);
    pc.print_text("ciao");
    pc.wait_key();
    return 0;
  });
  EXPECT_EQ(slurp(out.path / "shot.txt"), res.dumps.at("shot"));
  EXPECT_EQ(slurp(out.path / "final.txt"), res.dumps.at("final"));
  std::string log;
  for (const auto& l : res.log) log += l + "\n";
  EXPECT_EQ(slurp(out.path / "log.jsonl"), log);
  // An RGB PNG of the native 640 x 200.
  const std::string png = slurp(out.path / "final.png");
  // The signature takes 8 bytes and the header chunk 25, so every offset read below lies inside a
  // file longer than 33.
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // PNG numbers have the high byte first. The casts keep a byte of 0x80 or more from turning
  // negative where char is signed: 640 is 0, 0, 2, 0x80, whose last byte would otherwise spoil the
  // sum.
  auto be32 = [&](std::size_t at) {
    return (unsigned char)png[at] << 24 | (unsigned char)png[at + 1] << 16 | (unsigned char)png[at + 2] << 8 |
           (unsigned char)png[at + 3];
  };
  EXPECT_EQ(be32(16), 640u);
  EXPECT_EQ(be32(20), 200u);
  EXPECT_EQ(png[25], 2);  // colour type RGB
}

// A pause is the player's time only: the game's log, dumps and recording are
// those of the run without it, and the speaker's sound holds still meanwhile.
TEST(HeadlessRun, APauseLeavesTheRunAsItWasWithoutIt) {
  TempDir t;
  // Rising tones a key can end early, each key shown where it came.
  const auto program = [](PC& pc) {
    // The pitch changes with each step, so sound that was lost, repeated or moved by a pause would
    // not match the other run's samples.
    for (int i = 0; i < 60; ++i) {
      pc.sound_tone(400 + 20 * i, 0.5f);
      const std::string k = pc.read_key_until(pc.clock_ms() + 14);
      if (!k.empty()) {
        pc.locate(1 + i % 20, 1);
        pc.print_text(k + " " + std::to_string(static_cast<long>(pc.clock_ms())));
      }
    }
    return 0;
  };
  struct Run {
    HeadlessResult result;
    std::vector<std::int16_t> samples;
    std::string recording;
  };
  // Each run writes under its own name, so both recordings stay in the folder together. The files
  // are read back only after run_headless has returned.
  const auto run = [&](const std::string& name, const std::string& script) {
    HeadlessOptions o;
    o.wav = t.path / (name + ".wav");
    o.record = t.path / (name + ".vrec");
    Run r;
    r.result = run_headless(t.path, script, o, program);
    int rate = 0;
    r.samples = testing::read_wav(*o.wav, rate);
    r.recording = slurp(*o.record);
    return r;
  };
  // Paused in the middle of a tone (at 300 ms) and between a key and its reading.
  const Run plain = run("plain", "wait 300\nkey a\nwait 100\nkey b\nwait 500\ndump d\n");
  // The same script with two pauses put in. All its waits are unchanged, so the keys still fall at
  // 300 and 400 on the virtual clock.
  const Run paused = run("paused", "wait 300\npause 2000\nkey a\nwait 100\nkey b\npause 1000\nwait 500\ndump d\n");
  EXPECT_EQ(paused.result.log, plain.result.log);
  EXPECT_EQ(paused.result.dumps, plain.result.dumps);
  EXPECT_EQ(paused.result.end_ms, plain.result.end_ms);
  EXPECT_EQ(paused.recording, plain.recording);
  // Shows that the program really read the key, at three hundred and some ms; two runs that both
  // missed it would also be equal.
  EXPECT_NE(plain.result.dumps.at("d").find("a 3"), std::string::npos);
  // The sound: the same samples, with the pauses' silence where they came.
  const std::size_t first = 300 * 441 / 10, second = 400 * 441 / 10;
  std::vector<std::int16_t> expected(plain.samples.begin(), plain.samples.begin() + first);
  // The pauses are absent from the game's clock but present in the sound file: 88200 zeros here
  // and 44100 at the second cut. Both cuts are positions in the unpaused samples, so the pieces
  // between them join without loss.
  expected.insert(expected.end(), 2000 * 441 / 10, 0);
  expected.insert(expected.end(), plain.samples.begin() + first, plain.samples.begin() + second);
  expected.insert(expected.end(), 1000 * 441 / 10, 0);
  expected.insert(expected.end(), plain.samples.begin() + second, plain.samples.end());
  ASSERT_EQ(paused.samples.size(), expected.size());
  EXPECT_TRUE(paused.samples == expected);
  // Without this the first pause could fall in silence, and the test would not show that a tone is
  // held and then taken up where it stopped.
  EXPECT_NE(plain.samples[first], 0);  // a tone was sounding at the pause
}

TEST(HeadlessLog, TimesAreWholeMillisecondsWithoutDecimals) {
  EXPECT_EQ(log_number(0), "0");
  // Seven digits matter here: a stream's default format would turn this into 3.6e+06.
  EXPECT_EQ(log_number(3600000), "3600000");
  EXPECT_EQ(log_number(21.5), "21.5");
}

TEST(Cp437, EveryCodeIsOneCharacterAndTheGamesCodesReadRight) {
  for (int c = 0; c < 256; ++c) {
    const std::string_view s = cp437_utf8(std::uint8_t(c));
    ASSERT_FALSE(s.empty()) << c;
    // exactly one UTF-8 sequence
    const unsigned char lead = s[0];
    // The first byte of a UTF-8 sequence tells its length. A full block starts with 0xE2, so its
    // string must be 3 bytes long; a longer one would hold a second character and shift the
    // columns of a dump.
    const std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    EXPECT_EQ(s.size(), len) << c;
  }
  EXPECT_EQ(cp437_to_utf8("\x11\x18\x19\x1a\x85\xb1\xba\xbb\xbc\xc8\xc9\xcd\xd9\xdb\xdc\xdf\xf8"),
            "◄↑↓→à▒║╗╝╚╔═┘█▄▀°");
}

TEST(TextRows, ATextScreenLeavesItsNonBlankRowsTrimmed) {
  const auto res = run_headless(".", "", {}, [](PC& pc) {
    pc.locate(3, 5);
    pc.print_text("Arrivederci \x85 ");
    pc.set_color(28);  // blinking light red
    pc.locate(5, 1);
    pc.print_text("!", false);
    pc.set_color(7);
    pc.print_text("ok   ", false);
    pc.wait_key();
    return 0;
  });
  // Row 3 keeps its four leading blanks and loses the trailing one; the empty rows 1, 2 and 4
  // leave no line at all.
  EXPECT_EQ(text_rows(res.screen, false), "    Arrivederci à\n!ok\n");
  // Colour 28 is 16 + 12: 5 is the terminal's code for blinking and 91 for light red. The reset
  // comes before "ok", and text in the ordinary colour 7 gets no codes.
  EXPECT_EQ(text_rows(res.screen, true), "    Arrivederci à\n\x1b[5;91m!\x1b[0mok\n");
  Screen graphics;
  graphics.set_screen_mode(8);
  graphics.print_text("left in a picture", true);
  // A graphics screen gives no rows, even though text was printed on it.
  EXPECT_EQ(text_rows(graphics, false), "");
}

}  // namespace
}  // namespace vorn
