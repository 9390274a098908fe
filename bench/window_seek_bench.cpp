// Seeking in the window's theatre in a ten-minute session: the time from the
// seek to the game's run standing at the moment asked for, at each tenth of
// the session (1 to 10, the end; the start needs no race). Each is the
// costliest seek there is, one back from the end: the window's run starts
// afresh and races to the moment. The window is SDL's, on its dummy display, as a seek shows
// nothing until it arrives; the theatre's seek must stay under 100 ms anywhere.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "hosts/headless/replay_seeker.hpp"
#include "hosts/sdl/sdl_host.hpp"
#include "hosts/temp_game_dir.hpp"
#include "hosts/theatre/theatre.hpp"
#include "hosts/theatre/theatre_run.hpp"
#include "machine/fatal.hpp"
#include "machine/pc.hpp"
#include "screens/pace.hpp"
#include "recorded_sessions.hpp"

namespace {

using namespace vorn;

struct Arrived {};

struct Window {
  Recording recording;
  std::unique_ptr<TempGameDir> dir;
  std::unique_ptr<ReplaySeeker> seeker;
  std::unique_ptr<TheatreRun> run;
  std::unique_ptr<SdlHost> host;
};

Window& window() {
  static Window w = [] {
    Window made;
    made.recording = bench::ten_minute_recording();
    made.dir = std::make_unique<TempGameDir>(bench::kData);
    made.seeker =
        std::make_unique<ReplaySeeker>(made.recording, made.dir->path(), made.dir->delivered(), bench::the_game());
    ReplaySeeker* seeker = made.seeker.get();
    made.run = std::make_unique<TheatreRun>(Theatre(seeker->length_ms(), std::vector<double>{}, kLaneStepMs),
                                            [seeker] { seeker->put_back_record_files(); });
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    made.host = std::make_unique<SdlHost>();
    made.host->set_replaying();
    made.host->set_theatre(made.run.get());
    made.host->set_seek_listener([] { throw Arrived{}; });
    return made;
  }();
  return w;
}

void WindowSeekInTenMinuteSession(benchmark::State& state) {
  Window& w = window();
  Theatre& theatre = w.run->theatre();
  const double length = theatre.length_ms();
  const double at = length * static_cast<double>(state.range(0)) / 10;
  for (auto _ : state) {
    // What the theatre does for a seek behind its run: the record files as
    // the session began, a fresh run, and the race.
    theatre.clock().pause(0);
    theatre.clock().jump(0, at);
    w.host->start_run();
    PC pc(*w.host, w.dir->path(), w.dir->delivered());
    ReplaySource source(w.recording, [&](double ms) { return w.host->pace_to(pc, ms); });
    pc.set_source(&source);
    try {
      bench::the_game()(pc);
      pc.set_source(nullptr);
      w.host->hold_end(pc);
    } catch (const Arrived&) {
    } catch (const RunStopped&) {
    }
  }
  state.counters["at_s"] = at / 1000;
}
BENCHMARK(WindowSeekInTenMinuteSession)->DenseRange(1, 10)->Unit(benchmark::kMillisecond);

}  // namespace
