// Long sessions recorded for the benchmarks: game after game from the menu
// (the highlight to the activity box, the space bar), an Enter on the next
// lane every 130 ms for half a minute, then the game left to run out its
// time; nine games in ten minutes.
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

inline std::string games_of_play(int games) {
  std::string s = "key Enter\nidle\nkey Enter\nidle\nkey Space\nidle\n";
  for (int game = 0; game < games; ++game) {
    s += "key Right\nkey Space\nidle\n";
    for (int step = 0; step < 250; ++step) s += "wait 90\nkey Down\nwait 40\nkey Enter\n";
    s += "wait 40000\n";
  }
  return s;
}

// A table no game beats, so that no name is asked for.
inline constexpr const char* kUnbeatenScores =
    "\"Marta\",\" 30000\"\r\n\"Gianni\",\" 30000\"\r\n\"Bea\",\" 30000\"\r\n\"LUCA\",\" 30000\"\r\n\"Nino\",\" 30000\"\r\n";

// Records `minutes` of play (nine games every ten minutes) into file.
inline void record_session(const std::filesystem::path& file, int minutes) {
  TempGameDir dir(kData);
  std::ofstream(dir.path() / "score.max", std::ios::binary) << kUnbeatenScores;
  HeadlessOptions o;
  o.write_files = false;
  o.keep_log = false;
  o.max_time_s = 60.0 * minutes;
  o.record = file;
  o.delivered = dir.delivered();
  run_headless(dir.path(), games_of_play((minutes * 9 + 9) / 10), o, the_game());
}

// Ten minutes of play, read back as a recording.
inline Recording ten_minute_recording() {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("vorn-bench-" + std::to_string(::getpid()) + ".vrec");
  record_session(file, 10);
  Recording recording = read_recording(file);
  std::filesystem::remove(file);
  return recording;
}

}  // namespace vorn::bench
