// Seeking in a ten-minute session: the time to show the screen at each tenth
// of it (0 the start, 10 the end), each seek a replay from the start on the
// virtual clock. The theatre's seek must stay under 100 ms anywhere.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "recorded_sessions.hpp"
#include "formats/replay.hpp"
#include "hosts/headless/headless_host.hpp"
#include "hosts/headless/replay_seeker.hpp"
#include "hosts/temp_game_dir.hpp"
#include "machine/pc.hpp"
#include "screens/program.hpp"

namespace {

using namespace vorn;
using bench::the_game;

struct Session {
  std::unique_ptr<TempGameDir> dir;
  Recording recording;
  std::unique_ptr<ReplaySeeker> seeker;
};

Session& session() {
  static Session s = [] {
    Session made;
    made.recording = bench::ten_minute_recording();
    made.dir = std::make_unique<TempGameDir>(bench::kData);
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
