// The high-score table: the screen, the name entry, the order and the file;
// and when the main loop brings it after a game.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game_fixture.hpp"
#include "hosts/headless/headless_host.hpp"
#include "machine/keyboard.hpp"
#include "machine/pc.hpp"
#include "screens/high_scores.hpp"
#include "screens/round.hpp"
#include "screens/session.hpp"

namespace vorn {
namespace {

using testing::default_scores;
using testing::read_file;
using testing::score_file;
using testing::Workdir;
using testing::write_file;

using Rows = std::vector<std::pair<std::string, std::string>>;

// Both ends are included, so the text holds to - from + 1 characters. Each is the raw byte of its
// cell, which is why the degree sign of a table row compares as 0xF8 and not as UTF-8.
std::string row_text(const Screen& screen, int row, int from, int to) {
  std::string s;
  for (int c = from; c <= to; ++c) s += static_cast<char>(screen.cell(row, c).ch);
  return s;
}

// The row of place N as the table shows it, columns 7 to 33.
std::string place_row(int N, const std::string& name, const std::string& score) {
  std::string s = " " + std::to_string(N) + "\xF8 " + name;
  // Pads the name so that the score ends in column 27 whatever its length. With " 2000" the left
  // part is 28 - 7 - 5 = 16 characters, then 5 of score and 6 of " Punti" make the 27 of columns 7
  // to 33. The place takes four characters, so even a name of eleven fits in the 16.
  s.resize(static_cast<std::size_t>(28 - 7 - static_cast<int>(score.size())), ' ');
  return s + score + " Punti";
}

// Returned by the run's body only after the call under test has come back, so finding it as the
// status shows that the script did not run out inside a screen.
constexpr int kReturned = 7;

struct TableRun {
  HeadlessResult result;
  std::string file;
};

// Opens the table with the given points over the score.max already in dir, then reads the file
// back once the run has ended. What is in `pushed` enters the keyboard buffer before the table
// opens. A Fatal passes through to the caller, and then there is no TableRun.
TableRun run_table(Workdir& dir, Int16 points, const std::string& script, const std::string& pushed = "") {
  HeadlessResult r = run_headless(dir.path(), script, HeadlessOptions{}, [&](PC& pc) {
    if (!pushed.empty()) pc.keyboard().push(pushed);
    Session s;
    s.points = points;
    enter_high_score(pc, s);
    return kReturned;
  });
  return {std::move(r), read_file(dir.path() / "score.max")};
}

// A new score goes below those equal to it, and the old fifth drops out. The cases compare both
// the whole file and the rows left on the screen.
TEST(HighScores, NewScoreTakesItsPlaceAndTheFileIsRewrittenWhole) {
  struct Case {
    const char* what;
    Int16 points;
    Rows expected;  // the five rows after
    // Scores are text: a blank stands before a number that is not negative, where "-5" has its
    // minus sign.
    std::string fifth = " 100";
  };
  const Case cases[] = {
      {"equal to the third goes below it", 1000,
       {{"ANNA", " 2000"}, {"BRUNO", " 1500"}, {"CARLA", " 1000"}, {"NEW", " 1000"}, {"DINO", " 500"}}},
      {"above the first", 2500,
       {{"NEW", " 2500"}, {"ANNA", " 2000"}, {"BRUNO", " 1500"}, {"CARLA", " 1000"}, {"DINO", " 500"}}},
      {"equal to the first", 2000,
       {{"ANNA", " 2000"}, {"NEW", " 2000"}, {"BRUNO", " 1500"}, {"CARLA", " 1000"}, {"DINO", " 500"}}},
      {"just above the fifth", 101,
       {{"ANNA", " 2000"}, {"BRUNO", " 1500"}, {"CARLA", " 1000"}, {"DINO", " 500"}, {"NEW", " 101"}}},
      {"zero over a negative fifth", 0,
       {{"ANNA", " 2000"}, {"BRUNO", " 1500"}, {"CARLA", " 1000"}, {"DINO", " 500"}, {"NEW", " 0"}},
       "-5"},
  };
  for (const Case& c : cases) {
    Workdir dir;
    Rows old = default_scores();
    old[4].second = c.fifth;
    write_file(dir.path() / "score.max", score_file(old));
    const TableRun run = run_table(dir, c.points, "type NEW\nkey Enter\nidle\nkey Space\n");
    EXPECT_EQ(run.result.status, kReturned) << c.what;
    EXPECT_EQ(run.file, score_file(c.expected)) << c.what;
    for (int N = 1; N <= 5; ++N) {
      const auto& [name, score] = c.expected[static_cast<std::size_t>(N - 1)];
      // Place N stands on screen row N + 6, with its name from column 11. The colours step down
      // from 14 for the first place to 10 for the fifth.
      EXPECT_EQ(row_text(run.result.screen, N + 6, 7, 33), place_row(N, name, score)) << c.what;
      EXPECT_EQ(run.result.screen.cell(N + 6, 11).fg, 15 - N);
    }
  }
}

// ABC ties with BRUNO at 1500 and so goes third. The log must show a single write for all five
// lines.
TEST(HighScores, FileBytesForOneEntry) {
  Workdir dir;
  const TableRun run = run_table(dir, 1500, "type ABC\nkey Enter\nkey Space\n");
  EXPECT_EQ(run.file,
            "\"ANNA\",\" 2000\"\r\n"
            "\"BRUNO\",\" 1500\"\r\n"
            "\"ABC\",\" 1500\"\r\n"
            "\"CARLA\",\" 1000\"\r\n"
            "\"DINO\",\" 500\"\r\n");
  int writes = 0;
  for (const auto& line : run.result.log)
    if (line.find("\"event\":\"write\",\"file\":\"score.max\"") != std::string::npos) ++writes;
  EXPECT_EQ(writes, 1);
}

TEST(HighScores, NameEntryTakesElevenCharactersFromZeroToLowerZ) {
  struct Case {
    const char* what;
    std::string script;
    std::string name;
    std::string pushed = "";
  };
  // The accepted characters run from '0' (0x30) to 'z' (0x7A). Their neighbours '/' (0x2F) and '{'
  // (0x7B) are tried among the ignored ones. The name for the edges is exactly eleven long, so a
  // dropped character there could not be blamed on the length limit.
  const Case cases[] = {
      {"a twelfth is dropped", "type ABCDEFGHIJKL\nkey Enter\n", "ABCDEFGHIJK"},
      {"backspace after a twelfth takes the eleventh", "type ABCDEFGHIJKL\nkey Backspace\nkey Enter\n", "ABCDEFGHIJ"},
      {"empty Enter and backspace do nothing", "key Enter\nkey Backspace\nkey Enter\ntype Z\nkey Enter\n", "Z"},
      {"backspaces down to nothing and on", "type AB\nkey Backspace\nkey Backspace\nkey Backspace\ntype C\nkey Enter\n",
       "C"},
      {"edges of the range", "type 0:@[_`z9AZa\nkey Enter\n", "0:@[_`z9AZa"},
      {"blank, braces, tilde, Esc and arrows are ignored",
       "key Space\ntype /{|}~\"',\nidle\nkey Esc\nkey Up\nkey Left\ntype ok\nkey Enter\n", "ok"},
      {"a character above 127 is ignored", "type x\nkey Enter\n", "x", "\x85"},
  };
  for (const Case& c : cases) {
    Workdir dir;
    // With 3000 points the entry beats the whole default table, so its name is always in the first
    // line of the file and on row 7.
    const TableRun run = run_table(dir, 3000, c.script + "key Space\n", c.pushed);
    EXPECT_EQ(run.result.status, kReturned) << c.what;
    // The 12 counts what surrounds the name in its line: four quotes, the comma, the five
    // characters of " 3000" and the CR LF.
    EXPECT_EQ(run.file.substr(0, c.name.size() + 12), "\"" + c.name + "\",\" 3000\"\r\n") << c.what;
    EXPECT_EQ(row_text(run.result.screen, 7, 11, 10 + static_cast<int>(c.name.size())), c.name) << c.what;
  }
}

TEST(HighScores, ScreenBeforeAndDuringTheNameEntry) {
  Workdir dir;
  const TableRun run = run_table(dir, 3000, "idle\ndump start\ntype AB\nidle\ndump typed\nkey Enter\nkey Space\n");
  const std::string& start = run.result.dumps.at("start");
  const std::string& typed = run.result.dumps.at("typed");
  auto line = [](const std::string& dump, int row) {
    std::size_t pos = 0;
    // Row 5, for example, skips six line ends and so starts at the seventh line of the dump.
    for (int i = 0; i < row + 1; ++i) pos = dump.find('\n', pos) + 1;  // line 1 is the mode, line 2 empty
    return dump.substr(pos, dump.find('\n', pos) - pos);
  };
  EXPECT_EQ(start.rfind("mode 7 columns 40", 0), 0u);
  // Offsets in a dumped line count from 0 and screen columns from 1, so offset 11 is column 12.
  EXPECT_EQ(line(start, 5).substr(11, 19), "Primi cinque posti:");
  EXPECT_EQ(line(start, 17).substr(8, 24), " Inserisci il tuo nome: ");
  // Twelve cells: eleven for the name and one more, so that the cursor mark still has a place
  // after the last character.
  EXPECT_EQ(line(start, 19).substr(14, 12), "_...........");
  EXPECT_EQ(line(typed, 19).substr(14, 12), "AB_.........");
  // The old table, rows in their colours.
  EXPECT_NE(line(start, 7).find(" 1° ANNA"), std::string::npos);
  // After Enter the cursor mark gives way to a dot again.
  EXPECT_EQ(row_text(run.result.screen, 19, 15, 26), "AB..........");
  // The green star frame: down both sides, along the top, the middle and the bottom.
  const Screen& s = run.result.screen;
  EXPECT_EQ(s.mode(), 7);
  // The first element names its type because the bare pairs after it cannot be deduced on their
  // own.
  for (auto [x, y] : {std::pair{1, 1}, {1, 162}, {275, 1}, {314, 181}, {46, 1}, {230, 93}, {269, 181}})
    EXPECT_EQ(s.pixel(x, y), 2) << x << "," << y;
}

// The fifth row must be found missing before the file is opened for writing; otherwise the four
// scores still in it would be lost.
TEST(HighScores, MissingOrShortScoreFileIsFatalAndLosesNothing) {
  Workdir dir;
  Rows four = default_scores();
  four.pop_back();
  write_file(dir.path() / "score.max", score_file(four));
  try {
    run_table(dir, 3000, "type ABC\nkey Enter\nkey Space\n");
    FAIL() << "no fatal error";
  } catch (const Fatal& f) {
    EXPECT_EQ(f.message, "Input past end of file");
  }
  EXPECT_EQ(read_file(dir.path() / "score.max"), score_file(four));
}

// ---- the main loop after a game ---------------------------------------------

struct LoopCase {
  const char* what;
  // `vorn` becomes objects_completed against a list of 10, so 10 is a won game and 0 or 3 a lost
  // one.
  Int16 vorn, punti;  // as the game left them
  std::string con;    // before the victory screen
  std::string fifth;  // fifth score in the file
  std::string script;
  bool table;
  Int16 punti_after;
  std::string con_after;
};

// An "s" keeps the points and holds the table back, even after a later lost game. An "n" lets a
// score above the fifth into the table and then sets the points to 0. Before any answer the table
// comes too, but the points stay.
TEST(MainLoop, VictoryAndTableComeWhenDueAndTheScoreCarries) {
  const LoopCase cases[] = {
      {"won, answered n, high score", 10, 3000, "", " 100", "key n\ntype WIN\nkey Enter\nkey Space\n", true, 0, "n"},
      {"won, answered s: no table", 10, 3000, "", " 100", "key S\n", false, 3000, "s"},
      {"won, answered n, low score", 10, 50, "s", " 100", "key N\n", false, 0, "n"},
      {"lost before any victory", 0, 3000, "", " 100", "type LOST\nkey Enter\nkey Space\n", true, 3000, ""},
      {"lost after an s answer: no table", 3, 3000, "s", " 100", "", false, 3000, "s"},
      {"lost after an n answer", 3, 3000, "n", " 100", "type LOST\nkey Enter\nkey Space\n", true, 0, "n"},
      {"equal to the fifth: no table", 3, 100, "", " 100", "", false, 100, ""},
  };
  for (const LoopCase& c : cases) {
    Workdir dir;
    Rows rows = default_scores();
    rows[4].second = c.fifth;
    write_file(dir.path() / "score.max", score_file(rows));
    // Declared outside the body so that the points and the answer can be checked after the run.
    Session s;
    HeadlessResult r = run_headless(dir.path(), c.script, HeadlessOptions{}, [&](PC& pc) {
      pc.set_screen_mode(8);
      s.objects_completed = c.vorn;
      s.objects_in_list = 10;
      s.points = c.punti;
      s.score_to_beat = 100;
      s.victory_answer = c.con;
      after_game(pc, s);
      return kReturned;
    });
    EXPECT_EQ(r.status, kReturned) << c.what;
    // A changed file stands for the table having come: each case that expects it enters a new
    // name, which alters the bytes.
    const bool written = read_file(dir.path() / "score.max") != score_file(rows);
    EXPECT_EQ(written, c.table) << c.what;
    EXPECT_EQ(s.points, c.punti_after) << c.what;
    EXPECT_EQ(s.victory_answer, c.con_after) << c.what;
  }
}

TEST(MainLoop, AGameAfterAnSAnswerCarriesItsScoreAndTheOneAfterStartsFromZero) {
  Workdir dir;
  Session s;
  s.difficulty = 1;
  // Index 0 is left empty, so the ten objects are numbered from 1.
  s.object_names = {"", "Fiori", "Casa", "Dado", "Candele", "Posate", "Maschera", "Ombrello", "Occhiali", "Luna", "Colonna"};
  std::vector<Int16> seen;
  HeadlessResult r = run_headless(dir.path(), "key Esc\nwait 500\nkey Esc\nwait 1000\n", HeadlessOptions{}, [&](PC& pc) {
    s.objects_completed = 10;  // the game before was won and answered "s"
    s.objects_in_list = 10;
    s.points = 3000;
    s.victory_answer = "s";
    // Only this round starts from the state set above; the next one takes the session as this one
    // leaves it. Each is ended by one Esc of the script.
    play_round(pc, s);
    seen.push_back(s.points);
    play_round(pc, s);
    seen.push_back(s.points);
    return kReturned;
  });
  EXPECT_EQ(r.status, kReturned);
  // Left with Esc: no table while the answer is "s"; the first game went on from 3000,
  // the second started from 0.
  EXPECT_EQ(seen, (std::vector<Int16>{3000, 0}));
  // Neither round may have entered a score, so the default table is still there byte for byte.
  EXPECT_EQ(read_file(dir.path() / "score.max"), score_file(default_scores()));
}

}  // namespace
}  // namespace vorn
