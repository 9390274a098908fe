// Seeking in a ten-minute session: the time to show the screen at each tenth
// of it (0 the start, 10 the end), each seek a replay from the start on the
// virtual clock. The theatre's seek must stay under 100 ms anywhere.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "formats/replay.hpp"
#include "hosts/headless/headless_host.hpp"
#include "hosts/headless/replay_seeker.hpp"
#include "hosts/temp_game_dir.hpp"
#include "machine/pc.hpp"
#include "screens/program.hpp"

namespace {

using namespace vorn;
namespace fs = std::filesystem;

const fs::path kData = fs::path(VORN_BINARY_DIR) / "data";

// Game after game from the menu (the highlight to the activity box, the
// space bar), an Enter on the next lane every 130 ms for half a minute, then
// the game left to run out its time; nine games in the ten minutes.
std::string ten_minutes_of_play() {
  std::string s = "key Enter\nidle\nkey Enter\nidle\nkey Space\nidle\n";
  for (int game = 0; game < 9; ++game) {
    s += "key Right\nkey Space\nidle\n";
    for (int step = 0; step < 250; ++step) s += "wait 90\nkey Down\nwait 40\nkey Enter\n";
    s += "wait 40000\n";
  }
  return s;
}

// A table no game beats, so that no name is asked for.
constexpr const char* kUnbeatenScores =
    "\"Marta\",\" 30000\"\r\n\"Gianni\",\" 30000\"\r\n\"Bea\",\" 30000\"\r\n\"LUCA\",\" 30000\"\r\n\"Nino\",\" 30000\"\r\n";

struct Session {
  std::unique_ptr<TempGameDir> dir;
  Recording recording;
  std::unique_ptr<ReplaySeeker> seeker;
};

std::function<int(PC&)> the_game() {
  return [](PC& pc) { return run_vorn_with(pc, StartOptions{}); };
}

Session& session() {
  static Session s = [] {
    Session made;
    const fs::path file = fs::temp_directory_path() / ("vorn-seek-bench-" + std::to_string(::getpid()) + ".vrec");
    {
      TempGameDir dir(kData);
      std::ofstream(dir.path() / "score.max", std::ios::binary) << kUnbeatenScores;
      HeadlessOptions o;
      o.write_files = false;
      o.max_time_s = 600;
      o.record = file;
      o.delivered = dir.delivered();
      run_headless(dir.path(), ten_minutes_of_play(), o, the_game());
    }
    made.recording = read_recording(file);
    fs::remove(file);
    made.dir = std::make_unique<TempGameDir>(kData);
    made.seeker = std::make_unique<ReplaySeeker>(made.recording, made.dir->path(), made.dir->delivered(), the_game());
    return made;
  }();
  return s;
}

void SeekInTenMinuteSession(benchmark::State& state) {
  Session& s = session();
  const double length = s.seeker->length_ms();
  const double at = length * static_cast<double>(state.range(0)) / 10;
  for (auto _ : state) benchmark::DoNotOptimize(s.seeker->screen_at(at));
  state.counters["at_s"] = at / 1000;
  state.counters["session_s"] = length / 1000;
  state.counters["games"] = static_cast<double>(std::count_if(
      s.seeker->moments().begin(), s.seeker->moments().end(),
      [](const TimedMoment& m) { return m.moment == SessionMoment::GameStart; }));
}
BENCHMARK(SeekInTenMinuteSession)->DenseRange(0, 10)->Unit(benchmark::kMillisecond);

}  // namespace
