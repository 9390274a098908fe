// A whole session through the menu, a game with a sextet and the high-score
// table, played by a little robot on the headless machine, recorded, and
// played back: the replay must end on the same screen, log and files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "machine/fatal.hpp"
#include "hosts/headless/headless_host.hpp"
#include "machine/pc.hpp"
#include "formats/replay.hpp"
#include "screens/program.hpp"
#include "support/game_dir.hpp"
#include "support/watching_host.hpp"

using namespace vorn;
namespace fs = std::filesystem;

namespace {

std::string file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The symbol pictures as plain colour k for symbol k and a plain floor, so
// the robot can read the lanes off the screen; the rest is the delivered data.
fs::path game_dir(const std::string& tag) {
  const fs::path d = fs::temp_directory_path() / ("vorn-session-" + tag + "-" + std::to_string(std::random_device{}()));
  fs::remove_all(d);
  fs::copy(fs::path(VORN_BINARY_DIR) / "data", d, fs::copy_options::recursive);
  const char* symbols[] = {"dis1", "dis2", "dis3", "dis4", "dis5", "lampa", "ombrel", "botti", "luna", "torre"};
  for (int k = 1; k <= 10; ++k) std::ofstream(d / (std::string(symbols[k - 1]) + ".grh"), std::ios::binary) << test::grh_bytes(43, 28, k);
  std::ofstream(d / "pavi.grh", std::ios::binary) << test::grh_bytes(50, 28, 12);  // a floor of no symbol's colour
  std::ofstream(d / "score.max", std::ios::binary)
      << "\"Marta\",\" 6420\"\r\n\"Gianni\",\" 4870\"\r\n\"Bea\",\" 940\"\r\n\"LUCA\",\" 160\"\r\n\"Nino\",\" 50\"\r\n";
  return d;
}

// Plays like a patient player: it reads the six symbols off the screen, sets
// five lanes to symbol 2 and the last to symbol 1, waits for a fresh sweep and
// presses Enter on the last lane: a sextet. Then it lets the time run out,
// enters its name in the table and leaves by the menu's end entry.
class Robot : public test::WatchingHost {
 public:
  Robot(std::vector<Directive> script, HeadlessOptions o) : WatchingHost(std::move(script), o, 20) {}

  bool sextet_seen = false;

 private:
  void look(PC& pc) override {
    if (!pc.keyboard().empty() || now_ms() < next_) return;
    const Screen& s = pc.screen();
    if (s.mode() == 8 && s.cell(23, 3).ch == 'P') return play(pc, s);
    if (s.mode() == 7 && s.cell(5, 12).ch == 'P' && stage_ <= 1) {
      for (char c : std::string("Robot\r")) pc.keyboard().push(std::string(1, c));
      stage_ = 2;
    } else if (s.mode() == 7 && s.cell(5, 12).ch == 'P' && stage_ == 2) {
      pc.keyboard().push(" ");  // a key to leave the table
      stage_ = 3;
    } else if (s.mode() == 7 && s.cell(12, 16).ch == 'M' && (stage_ == 1 || stage_ == 3)) {
      for (const std::string& k : {keys::kRight, keys::kEnter, keys::kEnter, keys::kSpace}) pc.keyboard().push(k);
      stage_ = 4;
    }
    next_ = now_ms() + 300;
  }

  void press(PC& pc, const std::string& k, double then) {
    pc.keyboard().push(k);
    next_ = now_ms() + then;
  }

  void play(PC& pc, const Screen& s) {
    if (stage_ > 0) return;
    if (s.cell(23, 59).ch != ' ') {  // a sextet's message: the job is done
      sextet_seen = s.cell(23, 59).ch != 'T';
      stage_ = 1;
      return;
    }
    int sym[7] = {};
    for (int j = 1; j <= 6; ++j)
      for (int x = 41; x < 544 && !sym[j]; ++x) {
        const int c = s.pixel(x, 2 + 28 * (j - 1) + 14);
        if (c >= 1 && c <= 10) sym[j] = c;
      }
    for (int j = 1; j <= 6; ++j)
      if (!sym[j]) return;  // not all on the floor yet
    for (int j = 1; j <= 6; ++j) {
      const int want = j < 6 ? 2 : 1;
      if (sym[j] == want) continue;
      if (selected_ != j) {
        selected_ = selected_ % 6 + 1;
        return press(pc, keys::kDown, 30);
      }
      return press(pc, keys::kEnter, 250);  // and look again once the lane is redrawn
    }
    if (selected_ != 6) {
      selected_ = selected_ % 6 + 1;
      return press(pc, keys::kDown, 30);
    }
    if (!armed_) {  // let a whole sweep pass without Enter
      armed_ = true;
      next_ = now_ms() + 300;
      return;
    }
    armed_ = false;
    press(pc, keys::kEnter, 500);
  }

  double next_ = 0;
  int stage_ = 0;
  int selected_ = 1;
  bool armed_ = false;
};

}  // namespace

TEST(ReplaySession, MenuGameWithASextetAndTheTableReplayToTheSameEnd) {
  const fs::path played = game_dir("played");
  const fs::path replayed = game_dir("replayed");
  const fs::path file = played / "session.vrec";

  std::string script = "key Enter\nidle\nkey Enter\nidle\nkey Space\nidle\nkey Right\nidle\nkey Space\n";
  for (int i = 0; i < 4000; ++i) script += "wait 100\n";
  HeadlessOptions o;
  o.clock = {21, 4, 33, 27};
  o.max_time_s = 600;
  Robot robot(parse_script(script), o);
  int status = -1;
  {
    PC pc(robot, played);
    SessionRecorder rec(file, played);
    pc.set_tap(&rec);
    try {
      status = run_vorn(pc);
    } catch (const RunStopped&) {
    }
    pc.set_tap(nullptr);
    rec.close();
    robot.finish(pc.screen(), status);
  }
  ASSERT_EQ(status, 0) << "the robot's session did not reach the goodbye line:\n"
                       << robot.dumps().at("final").substr(0, 27 * 82) << robot.log_lines().back();
  ASSERT_TRUE(robot.sextet_seen);
  const std::string table = file_bytes(played / "score.max");
  EXPECT_NE(table.find("\"Robot\""), std::string::npos);

  const Recording rec = read_recording(file);
  EXPECT_FALSE(rec.truncated);
  HeadlessOptions r;
  r.replay = &rec;
  const HeadlessResult back = run_headless(replayed, "", r, run_vorn);
  EXPECT_EQ(back.diverged, "");
  EXPECT_EQ(back.status, 0);
  EXPECT_EQ(back.dumps.at("final"), robot.dumps().at("final"));
  EXPECT_EQ(back.log, robot.log_lines());
  EXPECT_EQ(file_bytes(replayed / "score.max"), table);
  EXPECT_EQ(file_bytes(replayed / "proce.tip"), file_bytes(played / "proce.tip"));
  RecordProperty("recording_bytes", std::to_string(fs::file_size(file)));
  RecordProperty("session_seconds", std::to_string(back.end_ms / 1000));
  std::cout << "recording of " << back.end_ms / 1000 << " s of play: " << fs::file_size(file) << " bytes\n";
  // The browser build's tests play this session again on their own machine:
  // the recording, and the pictures it was played with (a replay brings back
  // the record files itself).
  if (const char* keep = std::getenv("VORN_KEEP_SESSION")) {
    fs::create_directories(fs::path(keep) / "game");
    fs::copy_file(file, fs::path(keep) / "session.vrec", fs::copy_options::overwrite_existing);
    for (const fs::directory_entry& e : fs::directory_iterator(replayed))
      if (e.is_regular_file()) fs::copy_file(e.path(), fs::path(keep) / "game" / e.path().filename(), fs::copy_options::overwrite_existing);
  }
  fs::remove_all(played);
  fs::remove_all(replayed);
}
