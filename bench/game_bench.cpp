// How long the game itself takes: one lane step's own work (the waits take no
// time on the virtual clock), and a whole game left to run out its time on the
// headless machine.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "../tests/game_fixture.hpp"
#include "screens/game.hpp"
#include "screens/play_game.hpp"
#include "screens/pace.hpp"
#include "hosts/headless/headless_host.hpp"
#include "machine/keyboard.hpp"
#include "machine/pc.hpp"
#include "screens/program.hpp"

namespace {

using namespace vorn;

std::array<std::string, 11> object_names() {
  return {"", "Fiori", "Casa", "Dado", "Candele", "Posate", "Maschera", "Ombrello", "Occhiali", "Luna", "Colonna"};
}

// Lane steps of a running game: motion, turns, drawing, the floor repair, the
// pair count and the score field. Every sixth step brings an Enter.
void LaneStep(benchmark::State& state) {
  BEP = state.range(0) ? kBepFast : kBepSlow;
  testing::Workdir dir;
  testing::TestHost host;
  PC pc(host, dir.path());
  Int16 SOU = 1, DIF = 2, SCORE = 0, PUNTI = 0, VORN = 0, MAXI = 0, SBLA = 0;
  auto CART = object_names();
  Game game(pc, SOU, DIF, SCORE, PUNTI, VORN, MAXI, CART, SBLA);
  game.setup();
  game.KK[2] = 1;  // some objects struck through
  int lane = 0;
  for (auto _ : state) {
    if (lane == 5) pc.keyboard().push(keys::kEnter);
    game.lane_step(static_cast<Int16>(2 + 28 * lane));
    if (++lane == 6) {
      lane = 0;
      game.clear_pairs();
      game.TEMP = 9;
      game.sweep_start();
    }
  }
  BEP = kBepSlow;
}
BENCHMARK(LaneStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A game at difficulty 1 with nobody playing: 495 sweeps until the time is up.
void GameToTimeUp(benchmark::State& state) {
  BEP = kBepFast;
  testing::Workdir dir;
  for (auto _ : state) {
    HeadlessOptions options;
    const HeadlessResult r = run_headless(dir.path(), "wait 60000\n", options, [](PC& pc) {
      Int16 SOU = 0, DIF = 1, SCORE = 0, PUNTI = 0, VORN = 0, MAXI = 0, SBLA = 0;
      auto CART = object_names();
      GIOCO(pc, SOU, DIF, SCORE, PUNTI, VORN, MAXI, CART, SBLA);
      return 1;
    });
    if (r.status != 1) state.SkipWithError("the game did not end by itself");
    state.counters["virtual_s"] = r.end_ms / 1000.0;
  }
  BEP = kBepSlow;
}
BENCHMARK(GameToTimeUp)->Unit(benchmark::kMillisecond);

}  // namespace
