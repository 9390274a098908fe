// The headless machine's own speed: ten minutes of virtual time of a program
// shaped like a game (a timed key read each 14 ms lane step, six 43 x 28
// pictures, a status line), with keys coming from the script.
#include <benchmark/benchmark.h>

#include <string>

#include "hosts/headless/headless_host.hpp"
#include "machine/image.hpp"
#include "machine/pc.hpp"

namespace {

using namespace vorn;

constexpr double kLaneStepMs = 14;
constexpr double kRunMs = 10 * 60 * 1000;

int game_like(PC& pc) {
  pc.set_screen_mode(8);
  // One 43 x 28 picture, captured from a patch of coloured lines.
  for (int y = 0; y < 28; ++y) {
    pc.set_color(1 + y % 15);
    pc.draw_line(0, y, 42, y);
  }
  Image picture(600);
  pc.capture_image(0, 0, 42, 27, picture);
  pc.set_color(15);
  const std::string status(79, '\xdb');
  double t = pc.clock_ms();
  for (int step = 0; t < kRunMs; ++step) {
    const int lane = step % 6;
    t += kLaneStepMs;
    pc.read_key_until(t);
    for (int i = 0; i < 6; ++i) pc.put_image((step * 7 + i * 97) % (640 - 43), 2 + 28 * lane, picture);
    pc.locate(23, 1);
    pc.print_text(status, false);
  }
  return 0;
}

// A key now and then, as a player would press them, then the game runs out.
std::string player_script() {
  std::string s;
  for (int i = 0; i < 600; ++i) s += "wait 900\nkey Down\nwait 100\nkey Enter\n";
  return s;
}

void TenMinutesOfVirtualTime(benchmark::State& state) {
  const std::string script = player_script();
  HeadlessOptions o;
  o.max_time_s = 3600;
  double virtual_ms = 0;
  for (auto _ : state) {
    const HeadlessResult r = run_headless(".", script, o, game_like);
    virtual_ms = r.end_ms;
    benchmark::DoNotOptimize(r.status);
  }
  state.counters["virtual_s"] = virtual_ms / 1000;
}
BENCHMARK(TenMinutesOfVirtualTime)->Unit(benchmark::kMillisecond);

}  // namespace
