// The high-score table "score.max": shown, a name entered, rewritten.
#pragma once

namespace vorn {

class PC;
struct Session;

// The table's places, each a name and a score, as the game reads and writes them.
inline constexpr int kScorePlaces = 5;
// The table shows a score with its last character in this column: a longer
// score text has no room there, and the game stops ("Illegal function call").
inline constexpr int kScoreLastColumn = 27;

// Enters s.points under the name typed; loads s.green_star for the frame.
void enter_high_score(PC& pc, Session& s);

}  // namespace vorn
