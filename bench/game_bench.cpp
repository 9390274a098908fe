// How long the game itself takes: one lane step's own work (the waits take no
// time on the virtual clock), and a whole game left to run out its time on the
// headless machine.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "../tests/game_fixture.hpp"
#include "screens/game.hpp"
#include "screens/pace.hpp"
#include "hosts/headless/headless_host.hpp"
#include "machine/keyboard.hpp"
#include "machine/pc.hpp"
#include "screens/session.hpp"

namespace {

using namespace vorn;

Session session_at(Int16 difficulty, bool sound_on, ProcessorClass processor) {
  Session s;
  s.difficulty = difficulty;
  s.sound_on = sound_on;
  s.processor = processor;
  s.object_names = {"", "Fiori", "Casa", "Dado", "Candele", "Posate", "Maschera", "Ombrello", "Occhiali", "Luna", "Colonna"};
  return s;
}

// Lane steps of a running game: motion, turns, drawing, the floor repair, the
// pair count and the score field. Every sixth step brings an Enter.
void LaneStep(benchmark::State& state) {
  testing::Workdir dir;
  testing::TestHost host;
  PC pc(host, dir.path());
  Session session = session_at(2, false, state.range(0) ? ProcessorClass::Fast : ProcessorClass::Slow);
  Game game(pc, session);
  game.setup();
  game.completed[2] = true;  // some objects struck through
  int lane = 0;
  for (auto _ : state) {
    if (lane == 5) pc.keyboard().push(keys::kEnter);
    game.lane_step(static_cast<Int16>(2 + 28 * lane));
    if (++lane == 6) {
      lane = 0;
      game.clear_pairs();
      game.time_left = 9;
      game.sweep_start();
    }
  }
}
BENCHMARK(LaneStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A game at difficulty 1 with nobody playing: 495 sweeps until the time is up.
void GameToTimeUp(benchmark::State& state) {
  testing::Workdir dir;
  for (auto _ : state) {
    HeadlessOptions options;
    const HeadlessResult r = run_headless(dir.path(), "wait 60000\n", options, [](PC& pc) {
      Session session = session_at(1, true, ProcessorClass::Fast);
      play_game(pc, session);
      return 1;
    });
    if (r.status != 1) state.SkipWithError("the game did not end by itself");
    state.counters["virtual_s"] = r.end_ms / 1000.0;
  }
}
BENCHMARK(GameToTimeUp)->Unit(benchmark::kMillisecond);

}  // namespace
