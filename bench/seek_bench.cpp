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
#include "ten_minutes.hpp"

namespace {

using namespace vorn;
namespace fs = std::filesystem;

const fs::path kData = fs::path(VORN_BINARY_DIR) / "data";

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
