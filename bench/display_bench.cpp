// What the game does most often on screen: drawing an object picture and
// printing the status line.
#include <benchmark/benchmark.h>

#include <string>

#include "machine/fatal.hpp"
#include "machine/pc.hpp"

namespace {

// Three benchmarks each set up a fresh machine in screen mode 8 outside the timed loop, then
// repeat one display operation. The host beneath them has a clock fixed at 0, so no time passes
// for the machine. A wait could therefore never come due, and throws RunStopped instead.
struct StillHost : vorn::Host {
  double now_ms() override { return 0; }
  vorn::TimeOfDay time_of_day() override { return {}; }
  void poll(vorn::PC&) override {}
  void wait(vorn::PC&, double, bool) override { throw vorn::RunStopped{}; }
  bool has(vorn::HostFeature f) const override { return f == vorn::HostFeature::VirtualTime; }
};

void PutObjectPicture(benchmark::State& state) {
  StillHost host;
  vorn::PC pc(host, ".");
  pc.set_screen_mode(8);
  for (int y = 0; y < 28; ++y)
    for (int x = 0; x < 43; ++x) pc.screen().set_pixel(x, y, std::uint8_t((x + y) % 16));
  vorn::Image im(600);
  // Corners are inclusive: 0 to 42 by 0 to 27 takes in the 43 x 28 pixels just drawn.
  pc.capture_image(0, 0, 42, 27, im);
  int x = 41;
  for (auto _ : state) {
    pc.put_image(x, 30, im);
    // At x = 500 the right edge is 542, still inside the 640 columns.
    x = x == 500 ? 41 : x + 1;  // an object sliding along its lane
  }
}
BENCHMARK(PutObjectPicture);

void PrintStatusLine(benchmark::State& state) {
  StillHost host;
  vorn::PC pc(host, ".");
  pc.set_screen_mode(8);
  const std::string line(80, '\xdb');
  for (auto _ : state) {
    // Printing moves the cursor, so each pass sets it back first.
    pc.locate(23, 1);
    pc.print_text(line, true);
  }
}
BENCHMARK(PrintStatusLine);

void RenderFrame(benchmark::State& state) {
  StillHost host;
  vorn::PC pc(host, ".");
  pc.set_screen_mode(8);
  // Kept outside the loop so its storage can carry over between frames.
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    vorn::render_indexed(pc.screen(), true, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(RenderFrame);

}  // namespace
