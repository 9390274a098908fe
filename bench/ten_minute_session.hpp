// A ten-minute session of nine games, recorded on the headless machine, for
// the benchmarks of seeking in it.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "formats/replay.hpp"
#include "hosts/headless/headless_host.hpp"
#include "hosts/temp_game_dir.hpp"
#include "machine/pc.hpp"
#include "screens/program.hpp"

namespace vorn::bench {

inline const std::filesystem::path kData = std::filesystem::path(VORN_BINARY_DIR) / "data";

inline std::function<int(PC&)> the_game() {
  return [](PC& pc) { return run_vorn_with(pc, StartOptions{}); };
}

// Game after game from the menu (the highlight to the activity box, the
// space bar), an Enter on the next lane every 130 ms for half a minute, then
// the game left to run out its time; nine games in the ten minutes.
inline std::string ten_minutes_of_play() {
  std::string s = "key Enter\nidle\nkey Enter\nidle\nkey Space\nidle\n";
  for (int game = 0; game < 9; ++game) {
    s += "key Right\nkey Space\nidle\n";
    for (int step = 0; step < 250; ++step) s += "wait 90\nkey Down\nwait 40\nkey Enter\n";
    s += "wait 40000\n";
  }
  return s;
}

// A table no game beats, so that no name is asked for.
inline constexpr const char* kUnbeatenScores =
    "\"Marta\",\" 30000\"\r\n\"Gianni\",\" 30000\"\r\n\"Bea\",\" 30000\"\r\n\"LUCA\",\" 30000\"\r\n\"Nino\",\" 30000\"\r\n";

inline Recording ten_minute_recording() {
  namespace fs = std::filesystem;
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
  Recording recording = read_recording(file);
  fs::remove(file);
  return recording;
}

}  // namespace vorn::bench
