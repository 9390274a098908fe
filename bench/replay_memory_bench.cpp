// A replay's memory against the length of its session: the peak resident
// memory of vorn-run --replay (its log written to log.jsonl) playing ten
// minutes and an hour. A replay that reads its recording as it plays holds as much for an
// hour as for ten minutes.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "hosts/temp_game_dir.hpp"
#include "recorded_sessions.hpp"

namespace {

using namespace vorn;
namespace fs = std::filesystem;

const fs::path& recording_of(int minutes) {
  static std::map<int, fs::path> made;
  auto [at, fresh] = made.try_emplace(minutes);
  if (fresh) {
    at->second = fs::temp_directory_path() /
                 ("vorn-memory-bench-" + std::to_string(::getpid()) + "-" + std::to_string(minutes) + ".vrec");
    bench::record_session(at->second, minutes);
    std::atexit([] {
      for (const auto& [m, file] : made) fs::remove(file);
    });
  }
  return at->second;
}

// vorn-run --replay in a process of its own; its peak resident memory in KiB, or -1.
long replay_peak_kib(const fs::path& file) {
  const TempGameDir out(bench::kData);
  const std::string vorn_run = VORN_BINARY_DIR "/tools/vorn-run/vorn-run";
  const std::string out_dir = (out.path() / "out").string();
  const char* argv[] = {vorn_run.c_str(), "--replay", file.c_str(), "--out", out_dir.c_str(), nullptr};
  pid_t child = -1;
  if (::posix_spawn(&child, vorn_run.c_str(), nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
    return -1;
  int status = 0;
  struct rusage usage {};
  if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

void ReplayMemory(benchmark::State& state) {
  const fs::path& file = recording_of(static_cast<int>(state.range(0)));
  long peak = 0;
  for (auto _ : state) peak = replay_peak_kib(file);
  if (peak < 0) state.SkipWithError("the replay failed");
  state.counters["minutes"] = static_cast<double>(state.range(0));
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024;
  state.counters["recording_KiB"] = static_cast<double>(fs::file_size(file)) / 1024;
}
BENCHMARK(ReplayMemory)->Arg(10)->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
