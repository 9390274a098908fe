// The check of a record file before it takes the place of the player's own:
// it refuses exactly what would stop the game's own screens that read the
// file, in the words the game would stop with, and passes what they read.
#include <gtest/gtest.h>

#include <string>

#include "game_fixture.hpp"
#include "hosts/headless/headless_host.hpp"
#include "machine/fatal.hpp"
#include "machine/pc.hpp"
#include "machine/records.hpp"
#include "screens/high_scores.hpp"
#include "screens/record_check.hpp"
#include "screens/session.hpp"
#include "screens/start_questions.hpp"

namespace vorn {
namespace {

using testing::default_scores;
using testing::score_file;
using testing::Workdir;
using testing::write_file;

// How the screen that reads `name` fares with these bytes in its place: the
// fatal error's words, or empty when it goes on.
std::string game_stops_with(const std::string& name, const std::string& bytes) {
  Workdir dir;
  write_file(dir.path() / name, bytes);
  try {
    run_headless(dir.path(), "type ABC\nkey Enter\nkey Space\nidle\n", HeadlessOptions{}, [&](PC& pc) {
      Session s;
      if (name == "score.max") enter_high_score(pc, s);
      if (name == "proce.tip") use_stored_processor(pc, s);
      if (name == "sound.cop") use_stored_sound_device(pc, s);
      return 0;
    });
  } catch (const Fatal& f) {
    return f.message;
  }
  return {};
}

TEST(RecordCheck, RefusesWhatWouldStopTheGameAndNothingElse) {
  // The table of five places with one of them changed.
  const auto table = [](auto change) {
    auto rows = default_scores();
    change(rows);
    return score_file(rows);
  };
  const std::string good = score_file(default_scores());
  struct Case {
    const char* what;
    std::string name, bytes, fault;
  };
  const Case cases[] = {
      {"a whole table", "score.max", good, ""},
      {"an empty table", "score.max", "", "Input past end of file"},
      {"four places", "score.max", table([](auto& r) { r.pop_back(); }), "Input past end of file"},
      {"the last score missing", "score.max", good.substr(0, good.rfind(",")) + "\r\n", "Input past end of file"},
      {"an end-of-file mark in the third place", "score.max", good.substr(0, 40) + "\x1a" + good.substr(40),
       "Input past end of file"},
      {"a score as wide as its room", "score.max",
       table([](auto& r) { r[2].second = std::string(kScoreLastColumn, '9'); }), ""},
      {"a score wider than its room", "score.max",
       table([](auto& r) { r[2].second = std::string(kScoreLastColumn + 1, '9'); }), "Illegal function call"},
      {"a name that runs on", "score.max", table([](auto& r) { r[0].first = std::string(200, 'N'); }), ""},
      {"a score that is no number", "score.max", table([](auto& r) { r[4].second = "abc"; }), ""},
      {"a table larger than any", "score.max", good + std::string(kMostRecordBytes, ' '), "Out of memory"},
      {"an answer", "proce.tip", "\" 2\"\r\n", ""},
      {"an answer without quotes or line end", "proce.tip", "1", ""},
      {"an answer out of range", "sound.cop", "\" 9\"\r\n", ""},
      {"an empty answer file", "proce.tip", "", "Input past end of file"},
      {"blanks and line ends only", "sound.cop", "  \r\n\r\n", "Input past end of file"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(record_file_fault(c.name, c.bytes), c.fault) << c.what;
    EXPECT_EQ(game_stops_with(c.name, c.bytes), c.fault) << c.what << ", as the game reads it";
  }
  EXPECT_EQ(record_file_fault("pavi.grh", good), "not one of the game's record files");
}

}  // namespace
}  // namespace vorn
