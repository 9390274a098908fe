// The game in English: every screen's texts in their places with no Italian
// word left, the victory question's letters, and a recorded English session
// that plays back in English.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formats/replay.hpp"
#include "programs/recorded_game.hpp"
#include "hosts/headless/headless_host.hpp"
#include "machine/pc.hpp"
#include "screens/program.hpp"
#include "screens/session.hpp"
#include "screens/victory.hpp"
#include "support/game_dir.hpp"

namespace vorn {
namespace {

using test::GameDir;
using test::run_script;

const Language kEnglish = *language_named("en");

int play_in_english(PC& pc) { return run_vorn_with(pc, {.language = kEnglish}); }

// A whole session: the questions, the title page, the menu, both pages of
// the instructions, a game that runs out of time with points enough for the
// table (whose places all stand at 0), the name typed and the goodbye.
std::string whole_session() {
  std::string s =
      "idle\ndump processor\nkey Enter\nidle\ndump sound\nkey Enter\nwait 3000\ndump title\nkey Space\n"
      "wait 1500\ndump menu\nkey Right\nkey Enter\nkey Space\nwait 6000\ndump instructions_1\nkey PgDn\n"
      "wait 4000\ndump instructions_2\nkey Esc\nwait 1500\nkey Right\nkey Enter\nkey Enter\nkey Space\nwait 1000\n";
  for (int i = 0; i < 30; ++i) s += "key Enter\nwait 90\nkey Down\nwait 40\n";
  s += "dump game\nwait 41000\ndump time_up\nwait 5000\ndump table\ntype Ann\nkey Enter\nidle\ndump table_after\n"
       "key Space\nidle\nkey Right\nkey Enter\nkey Enter\nkey Space\nidle\nwait 500\n";
  return s;
}

// The delivered pictures and files, and a table whose places all stand at 0.
void fill_with_delivered_data(const GameDir& dir) {
  for (const auto& f : std::filesystem::directory_iterator(std::filesystem::path(VORN_BINARY_DIR) / "data"))
    if (f.is_regular_file())
      std::filesystem::copy_file(f.path(), dir.path() / f.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
  dir.write("score.max", "\"A\",\" 0\"\r\n\"B\",\" 0\"\r\n\"C\",\" 0\"\r\n\"D\",\" 0\"\r\n\"E\",\" 0\"\r\n");
}

// The text rows of a dump (after its mode line and the blank under it), each
// as the screen holds it, in UTF-8.
std::vector<std::string> rows_of(const std::string& dump) {
  std::vector<std::string> rows;
  std::istringstream in(dump);
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  while (std::getline(in, line) && rows.size() < 25) rows.push_back(line);
  return rows;
}

// The words of the originals that no English text has: none of them may show.
std::set<std::string> italian_words() {
  std::set<std::string> english, italian;
  const auto words = [](std::string_view text, std::set<std::string>& into) {
    std::string word;
    for (char c : std::string(text) + " ") {
      if (std::isalpha(static_cast<unsigned char>(c))) {
        word += c;
      } else {
        if (word.size() >= 3) into.insert(word);
        word.clear();
      }
    }
  };
  const auto& english_texts = texts_table::kTranslations[static_cast<std::size_t>(kEnglish)];
  for (std::string_view t : english_texts) words(t, english);
  for (const auto& original : texts_table::kOriginals) words(original.text, italian);
  std::set<std::string> only_italian;
  for (const std::string& w : italian)
    if (!english.count(w)) only_italian.insert(w);
  return only_italian;
}

TEST(English, EveryScreenHasItsTextsInPlaceAndNoItalianWord) {
  GameDir dir;
  fill_with_delivered_data(dir);
  const HeadlessResult r = run_script(dir, whole_session(), play_in_english);
  struct Place {
    std::string dump;
    int row, column;  // from 1, as the game counts them
    std::string text;
  };
  const Place places[] = {
      {"processor", 2, 28, "***** VORN VERSION 1.5 *****"}, {"processor", 6, 33, "- Processor type -"},
      {"processor", 10, 34, "Slow type ......."},            {"processor", 18, 34, "<\xE2\x86\x91 / \xE2\x86\x93>=select"},
      {"processor", 20, 36, "<\xE2\x97\x84\xE2\x94\x98>=confirm"}, {"sound", 4, 32, "- Sound device -"},
      {"title", 5, 33, "The game VORN 2"},               {"title", 7, 33, "P R E S E N T S"},
      {"title", 21, 18, "A new Linux edition of the DOS game, in C++20."},
      {"menu", 15, 9, "Sound:ON "},                       {"menu", 15, 25, "Game   "},
      {"menu", 19, 14, "Difficulty: 1"},
      {"menu", 24, 2, "<\xE2\x86\x92>=Select <\xE2\x97\x84\xE2\x94\x98>=Change   <sp>=Confirm"},
      {"instructions_1", 5, 11, "H O W  T O  P L A Y:"},  {"instructions_1", 7, 8, "You must line up six"},
      {"instructions_1", 16, 8, "(\xE2\x86\x91 / \xE2\x86\x93) to pick the box"},
      {"instructions_1", 18, 8, "<enter> to change its"},  {"instructions_2", 15, 8, " *      HAVE A LOT      *"},
      {"instructions_2", 21, 8, "<Pg\xE2\x86\x91>=back      <Esc>=menu"},
      {"game", 23, 3, "Score 000"},                       {"game", 23, 18, "Time"},
      {"game", 23, 37, "Esc.=Menu"},                      {"time_up", 23, 59, "Time is up!!!"},
      {"table", 5, 12, "The five best places:"},         {"table", 7, 7, " 1. A               0 points"},
      {"table", 17, 9, " Type your name: "},              {"table_after", 7, 11, "Ann"},
      {"final", 1, 1, "Thank you for playing VORN 2 ........"},
  };
  for (const Place& p : places) {
    ASSERT_TRUE(r.dumps.count(p.dump)) << p.dump;
    const std::vector<std::string> rows = rows_of(r.dumps.at(p.dump));
    ASSERT_GE(rows.size(), static_cast<std::size_t>(p.row)) << p.dump;
    // The dump writes each cell as UTF-8: count the cells to the column.
    const std::string& row = rows[static_cast<std::size_t>(p.row - 1)];
    std::size_t at = 0;
    for (int cell = 1; cell < p.column && at < row.size(); ++cell)
      do ++at;
      while (at < row.size() && (static_cast<unsigned char>(row[at]) & 0xC0) == 0x80);
    EXPECT_EQ(row.substr(at, p.text.size()), p.text) << p.dump << " row " << p.row << ":\n" << row;
  }
  const std::set<std::string> italian = italian_words();
  ASSERT_TRUE(italian.count("Suono") && italian.count("Punti") && italian.count("Tempo"));
  for (const auto& [name, dump] : r.dumps) {
    std::set<std::string> seen;
    std::string word;
    std::string text;
    for (const std::string& row : rows_of(dump)) text += row + "\n";
    for (char c : text) {
      if (std::isalpha(static_cast<unsigned char>(c))) {
        word += c;
      } else {
        if (italian.count(word)) seen.insert(word);
        word.clear();
      }
    }
    EXPECT_TRUE(seen.empty()) << name << " shows " << *seen.begin() << ":\n" << dump;
  }
}

// The victory question takes the language's letters, and the Italian ones
// in every language; the answer is kept as the game's own "s" or "n".
TEST(English, TheVictoryQuestionTakesTheLanguagesLettersAndTheItalianOnes) {
  struct Case {
    Language language;
    std::string keys;  // the keys typed, the last one the answer
    std::string answer;
  };
  const Case cases[] = {
      {kEnglish, "key y\n", "s"},         {kEnglish, "key Y\n", "s"},         {kEnglish, "key s\n", "s"},
      {kEnglish, "key n\n", "n"},         {Language::Italian, "key y\nkey n\n", "n"},
      {Language::Italian, "key S\n", "s"},
  };
  for (const Case& c : cases) {
    GameDir dir;
    Session s;
    s.language = c.language;
    run_script(dir, c.keys, [&](PC& pc) {
      pc.set_screen_mode(8);
      show_victory(pc, s);
      return 0;
    });
    EXPECT_EQ(s.victory_answer, c.answer) << language_code(c.language) << " " << c.keys;
  }
}

TEST(English, ARecordedEnglishSessionPlaysBackInEnglish) {
  GameDir dir;
  fill_with_delivered_data(dir);
  const std::filesystem::path file = dir.path() / "session.vrec";
  const std::string table = dir.read("score.max");
  HeadlessOptions record;
  record.record = file;
  record.record_language = "en";
  const HeadlessResult played = run_headless(dir.path(), whole_session() + "idle\n", record, play_in_english);

  const Recording rec = read_recording(file);
  EXPECT_EQ(rec.language, "en");
  dir.write("score.max", table);
  HeadlessOptions replay;
  replay.replay = &rec;
  const auto language = language_named(rec.language);
  ASSERT_TRUE(language);
  const HeadlessResult again = run_headless(dir.path(), "", replay, [&](PC& pc) {
    return run_vorn_with(pc, start_options_of(rec, *language));
  });
  EXPECT_EQ(again.diverged, "");
  EXPECT_EQ(again.dumps.at("final"), played.dumps.at("final"));
  EXPECT_NE(again.dumps.at("final").find("Thank you for playing"), std::string::npos);
}

}  // namespace
}  // namespace vorn
