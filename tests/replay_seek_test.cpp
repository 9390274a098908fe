// Seeking in the golden sessions: the screen at a moment is the same however
// the seeker got there, and the same as a fresh straight replay stopped then;
// the moments the game tells are the ones each session holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/dump.hpp"
#include "formats/replay.hpp"
#include "programs/recorded_game.hpp"
#include "hosts/headless/headless_host.hpp"
#include "hosts/headless/replay_seeker.hpp"
#include "hosts/temp_game_dir.hpp"
#include "machine/pc.hpp"
#include "screens/program.hpp"
#include "texts/words.hpp"

using namespace vorn;
namespace fs = std::filesystem;

namespace {

const fs::path kGoldens = fs::path(VORN_SOURCE_DIR) / "tests/golden";
const fs::path kData = fs::path(VORN_BINARY_DIR) / "data";

std::function<int(PC&)> game_of(const Recording& rec) {
  return [o = start_options_of(rec, *recorded_language(rec.language))](PC& pc) { return run_vorn_with(pc, o); };
}

// What a picture and a text dump of the screen would hold.
std::string screen_shown(const Screen& s) {
  std::string shown = text_dump(s);
  for (int y = 0; y < Screen::kHeight; ++y)
    for (int x = 0; x < Screen::kMaxWidth; ++x) shown += static_cast<char>(s.pixel(x, y));
  return shown;
}

// A straight replay in a fresh game directory, stopped at the moment.
std::string straight_replay_at(const Recording& rec, double at_ms) {
  TempGameDir dir(kData);
  restore_recorded_files(rec, dir.path());
  HeadlessOptions o;
  o.write_files = false;
  o.max_time_s = 1e9;
  o.replay = &rec;
  o.replay_until_ms = at_ms;
  o.delivered = dir.delivered();
  return screen_shown(run_headless(dir.path(), "", o, game_of(rec)).screen);
}

std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The high-score session rewrites score.max as it goes: a seeker that did
// not put it back would play its later runs against another table.
TEST(ReplaySeek, AnyOrderOfSeeksShowsWhatAStraightReplayShowsThen) {
  for (const char* name : {"time_up_high_score"}) {
    SCOPED_TRACE(name);
    const Recording rec = read_recording(kGoldens / (std::string(name) + ".vrec"));
    TempGameDir dir(kData);
    ReplaySeeker seeker(rec, dir.path(), dir.delivered(), game_of(rec));
    const double length = seeker.length_ms();
    std::vector<double> moments;
    for (int i = 0; i <= 4; ++i) moments.push_back(length * i / 4);
    for (const TimedMoment& m : seeker.moments()) moments.push_back(m.ms);
    moments.push_back(length + 5000);

    std::vector<std::string> expected;
    for (double ms : moments) expected.push_back(straight_replay_at(rec, ms));
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < moments.size(); ++i) order.push_back(i);
    for (std::size_t i = moments.size(); i-- > 0;) order.push_back(i);
    for (std::size_t i = 0; i < moments.size(); ++i) order.push_back(i);
    for (std::size_t i : order) {
      SCOPED_TRACE(moments[i]);
      EXPECT_EQ(screen_shown(seeker.screen_at(moments[i])), expected[i]);
    }
    // Past the end stands the screen the golden replay ended on.
    EXPECT_EQ(text_dump(seeker.screen_at(length + 1)), file_text(kGoldens / "expected" / name / "final.txt"));
  }
}

TEST(ReplaySeek, TheMomentsOfEachSessionInTheirOrder) {
  const std::string sextets_and_objects = "sextet object sextet object sextet object sextet object sextet object "
                                          "sextet object sextet object sextet object ";
  const struct {
    const char* session;
    std::string moments;
  } cases[] = {
      {"instructions", ""},
      {"menu_paths", "game "},
      {"slow_class_closed_by_older_vorn", "game "},
      {"sound_blaster_pro", "game time-up "},
      {"time_up_high_score", "game time-up high-score "},
      // One sextet of an object completed before completes nothing.
      {"won_game", "game " + sextets_and_objects + "sextet sextet object sextet object victory high-score "},
      {"sound_blaster_16", "game " + sextets_and_objects + "sextet object sextet sextet object victory high-score "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.session);
    const Recording rec = read_recording(kGoldens / (std::string(c.session) + ".vrec"));
    TempGameDir dir(kData);
    ReplaySeeker seeker(rec, dir.path(), dir.delivered(), game_of(rec));
    std::string names;
    double before = 0;
    for (const TimedMoment& m : seeker.moments()) {
      names += std::string(session_moment_name(m.moment)) + " ";
      EXPECT_GE(m.ms, before);
      before = m.ms;
    }
    EXPECT_EQ(names, c.moments);
  }
}

// A moment leads to its screen: the playfield at a game's start, the time-up
// line, the table with the new name. By its time alone the table is passed
// over: the key that leaves it was answered at the same reading of the clock.
TEST(ReplaySeek, AMomentShowsItsScreen) {
  const Recording rec = read_recording(kGoldens / "time_up_high_score.vrec");
  TempGameDir dir(kData);
  ReplaySeeker seeker(rec, dir.path(), dir.delivered(), game_of(rec));
  const std::vector<TimedMoment> moments = seeker.moments();
  ASSERT_EQ(moments.size(), 3u);
  for (const Screen& game : {seeker.screen_at(moments[0].ms), seeker.screen_at_moment(0)}) {
    EXPECT_EQ(game.mode(), 8);
    EXPECT_EQ(game.cell(23, 3).ch, 'P');  // "Punti"
  }
  for (const Screen& time_up : {seeker.screen_at(moments[1].ms), seeker.screen_at_moment(1)})
    EXPECT_EQ(time_up.cell(23, 59).ch, 'T');  // "Tempo scaduto!!!"
  const std::string table = text_dump(seeker.screen_at_moment(2));
  EXPECT_NE(table.find("Roberta"), std::string::npos) << table;
  EXPECT_EQ(text_dump(seeker.screen_at(moments[2].ms)).find("Roberta"), std::string::npos);
  EXPECT_THROW(seeker.screen_at_moment(3), std::out_of_range);
}

}  // namespace
