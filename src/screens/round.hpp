// A round of the main loop: one game, then the victory screen and the high-score
// table when they are due, and how the score carries to the next game.
#pragma once

namespace vorn {

class PC;
struct Session;

// One game and what follows it.
void play_round(PC& pc, Session& s);
// What follows a game: the victory screen after a won game, the table when the
// score beats the fifth place and the player did not choose to go on with it.
void after_game(PC& pc, Session& s);

}  // namespace vorn
