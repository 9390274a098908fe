// The main loop's game: one game, then the victory screen and the high-score
// table when they are due, and how the score carries to the next game.
#pragma once

namespace vorn {

class PC;
struct Shell;

void play_game(PC& pc, Shell& s);

}  // namespace vorn
