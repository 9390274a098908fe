// The ten-minute session the benchmarks play: nine games from the menu.
#pragma once

#include <string>

namespace vorn {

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

}  // namespace vorn
