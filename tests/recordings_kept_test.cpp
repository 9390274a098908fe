// The recordings kept: one dated file a session, last.vrec the newest, the
// oldest ordinary ones pruned, the sessions worth keeping kept.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "formats/recordings_kept.hpp"
#include "machine/pc.hpp"
#include "screens/program.hpp"
#include "screens/session.hpp"
#include "screens/victory.hpp"
#include "support/game_dir.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;

// Each test gets a directory of its own under the system's temporary folder, with a random number
// in its name so that parallel runs don't meet. The tests rely on it starting empty: they compare
// names() with the complete list of files expected after a call.
class RecordingsKept : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir = fs::temp_directory_path() / ("vorn-kept-" + std::to_string(rd()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Builds a local time in December 2026. tm_year counts from 1900 and tm_mon from 0, so 11 is
  // December, and at(23, 21, 5, 9) stands for 2026-12-23 21:05:09.
  static std::tm at(int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
  }
  // Replaces what the file held before, so a second put on the same path changes its size.
  static void put(const fs::path& p, std::size_t bytes) { std::ofstream(p, std::ios::binary) << std::string(bytes, 'r'); }
  static std::string get(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
  }

  fs::path dir;
};

TEST_F(RecordingsKept, EachSessionHasItsDatedFileAndLastIsTheNewest) {
  const fs::path first = new_recording_path(dir, at(23, 21, 5, 9));
  EXPECT_EQ(first.filename(), "2026-12-23_21-05-09.vrec");
  std::ofstream(first) << "first";
  make_last(dir, first);
  // A second session in the same second gets a name of its own.
  const fs::path second = new_recording_path(dir, at(23, 21, 5, 9));
  EXPECT_EQ(second.filename(), "2026-12-23_21-05-09-2.vrec");
  std::ofstream(second) << "second, still being written";
  make_last(dir, second);
  // These bytes are written after make_last, yet must be readable through last.vrec, so it has to
  // share the session's file. A copy taken at the call would end at "written". The first recording
  // must stay as it was, though last.vrec stood for it until then.
  std::ofstream(second, std::ios::app) << " and more";
  EXPECT_EQ(get(dir / "last.vrec"), "second, still being written and more");
  EXPECT_EQ(get(first), "first");
}

TEST_F(RecordingsKept, ALastRecordingOfAnOlderVornKeepsItsSession) {
  // A plain last.vrec with no dated file beside it. Were it simply replaced, these would be the
  // only bytes of that session and they would be lost.
  std::ofstream(dir / "last.vrec") << "from before";
  const fs::path next = new_recording_path(dir, at(24, 9, 0, 0));
  std::ofstream(next) << "now";
  make_last(dir, next);
  EXPECT_EQ(get(dir / "last.vrec"), "now");
  // The test doesn't fix the date the rescued session is given, only that exactly one ordinary
  // dated name holds its bytes.
  int dated_before = 0;
  for (const std::string& n : names())
    if (is_ordinary_recording_name(n) && get(dir / n) == "from before") ++dated_before;
  EXPECT_EQ(dated_before, 1);
}

TEST_F(RecordingsKept, TheNewestFiftyOrTwentyMegabytesStayWhicheverIsLess) {
  // Sixty small sessions: the fifty newest stay.
  for (int i = 0; i < 60; ++i) put(new_recording_path(dir, at(1 + i / 24, i % 24, 0, 0)), 100);
  const fs::path current = new_recording_path(dir, at(28, 0, 0, 0));
  put(current, 100);
  // With the current one there are 61 files, so 11 must go: i = 0 to 10, which are hours 0 to 10
  // of 1 December. The file of 11:00 is the oldest left.
  prune_recordings(dir, current);
  std::set<std::string> left = names();
  EXPECT_EQ(left.size(), 50u);
  EXPECT_TRUE(left.count(current.filename().string()));
  EXPECT_FALSE(left.count("2026-12-01_00-00-00.vrec"));
  EXPECT_TRUE(left.count("2026-12-01_11-00-00.vrec"));  // the 50th newest
  EXPECT_FALSE(left.count("2026-12-01_10-00-00.vrec"));

  // Large ones: the bytes decide.
  fs::remove_all(dir);
  fs::create_directories(dir);
  KeptRecordingLimits limits;
  limits.max_bytes = 1000;
  // Five files of 300 bytes against a limit of 1000: the three newest make 900, and a fourth would
  // make 1200.
  for (int i = 0; i < 5; ++i) put(new_recording_path(dir, at(10, i, 0, 0)), 300);
  const fs::path newest = dir / "2026-12-10_04-00-00.vrec";
  prune_recordings(dir, newest, limits);
  EXPECT_EQ(names(), (std::set<std::string>{"2026-12-10_02-00-00.vrec", "2026-12-10_03-00-00.vrec",
                                             "2026-12-10_04-00-00.vrec"}));
  // The session being recorded stays even when it alone is too large.
  put(newest, 5000);
  prune_recordings(dir, newest, limits);
  EXPECT_EQ(names(), std::set<std::string>{"2026-12-10_04-00-00.vrec"});
}

TEST_F(RecordingsKept, SessionsWorthKeepingAndOtherFilesAreNeverPruned) {
  const fs::path won = new_recording_path(dir, at(1, 10, 0, 0));
  put(won, 100);
  make_last(dir, won);
  // The reason goes between the date and the extension. last.vrec was made under the old name and
  // must still give the same 100 bytes afterwards.
  const fs::path kept = keep_recording(won, "victory");
  EXPECT_EQ(kept.filename(), "2026-12-01_10-00-00-victory.vrec");
  EXPECT_EQ(get(dir / "last.vrec"), std::string(100, 'r'));  // still the newest
  put(dir / "previous.vrec", 10);
  put(dir / "mine.vrec", 10);
  put(dir / "notes.txt", 10);
  KeptRecordingLimits none;
  // Room for the current recording alone. If any of the other files counted as ordinary, it would
  // be pruned or push the current one out.
  none.max_files = 1;
  const fs::path current = new_recording_path(dir, at(2, 10, 0, 0));
  put(current, 10);
  prune_recordings(dir, current, none);
  EXPECT_EQ(names(), (std::set<std::string>{"2026-12-01_10-00-00-victory.vrec", "2026-12-02_10-00-00.vrec",
                                             "last.vrec", "mine.vrec", "notes.txt", "previous.vrec"}));
}

TEST(SessionMarks, TheGamesEventsTellAHighScoreAndAVictory) {
  struct Case {
    std::vector<std::string> events;
    std::string reason;
  };
  // Pitch and length must both fit: 1200 for 0.5 ticks marks a victory, 0.55 does not. When a
  // session holds both marks, victory is the reason given.
  const Case cases[] = {
      {{R"("event":"tone","hz":3000,"ticks":0.4)", R"("event":"write","file":"proce.tip")"}, ""},
      {{R"("event":"write","file":"score.max")"}, "high-score"},
      {{R"("event":"tone","hz":1200,"ticks":0.5)"}, "victory"},
      {{R"("event":"command","line":"vplay /q vittor")", R"("event":"write","file":"score.max")"}, "victory"},
      {{R"("event":"tone","hz":1200,"ticks":0.55)"}, ""},
  };
  for (const Case& c : cases) {
    SessionMarks m;
    for (const std::string& e : c.events) m.notice(e);
    EXPECT_EQ(m.keep_reason(), c.reason) << c.events.front();
  }
}

TEST(SessionMarks, TheVictoryScreenIsNoticed) {
  // The victory screen itself, on the headless machine: what it logs marks
  // the session, whichever sound device is chosen.
  for (Int16 device : {Int16{0}, Int16{1}}) {
    test::GameDir dir;
    const HeadlessResult r = test::run_script(dir, "wait 500\nkey n\n", [&](PC& pc) {
      pc.set_screen_mode(8);
      Session s;
      s.points = 100;
      s.sound_device = static_cast<SoundDevice>(device);
      // Only the nonzero device gets a voice player command, so the two rounds can log the victory
      // in different ways.
      if (device) s.voice_player = "vplay /q";
      show_victory(pc, s);
      return 0;
    });
    SessionMarks m;
    for (const std::string& line : r.log) m.notice(line);
    EXPECT_TRUE(m.victory()) << device;
  }
}

}  // namespace
}  // namespace vorn
