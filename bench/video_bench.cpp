// A ten-minute session as a video, and its first three minutes, in each
// format: how many times faster than real time it is made, and how large the
// file is. Run it on one core (taskset -c 2 build/rel/bench/vorn_bench
// --benchmark_filter=Video) for the figure the window's export must beat: 20.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "formats/replay.hpp"
#include "hosts/temp_game_dir.hpp"
#include "recorded_sessions.hpp"
#include "video/video.hpp"

namespace {

using namespace vorn;
using bench::kData;
using bench::the_game;
namespace fs = std::filesystem;

const Recording& ten_minute_session() {
  static const Recording recording = bench::ten_minute_recording();
  return recording;
}

// range(0): 0 MP4, 1 WebM, 2 GIF; range(1): seconds of the session (0 all of
// it); range(2): 1 for all 60 frames a second, 0 for the frames that change.
void VideoOfSession(benchmark::State& state) {
  static const char* kExtensions[] = {".mp4", ".webm", ".gif"};
  const Recording& recording = ten_minute_session();
  TempGameDir dir(kData);
  VideoOptions options;
  options.out = dir.path() / (std::string("bench") + kExtensions[state.range(0)]);
  if (state.range(1) > 0) options.to_ms = double(state.range(1)) * 1000;
  options.every_frame = state.range(2) == 1;
  const double session_s = std::min(recording.last_clock_ms, options.to_ms.value_or(1e300)) / 1000;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    write_video(recording, {dir.path(), dir.delivered(), the_game()}, options);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["session_s"] = session_s;
  state.counters["times_real_time"] = session_s / seconds;
  state.counters["file_MB"] = double(fs::file_size(options.out)) / 1e6;
}

BENCHMARK(VideoOfSession)
    ->ArgNames({"format", "seconds", "every_frame"})
    ->Args({0, 0, 0})
    ->Args({0, 180, 0})
    ->Args({0, 180, 1})
    ->Args({1, 180, 0})
    ->Args({1, 180, 1})
    ->Args({2, 180, 0})
    ->Args({2, 180, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
