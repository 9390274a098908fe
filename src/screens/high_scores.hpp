// The high-score table "score.max": shown, a name entered, rewritten.
#pragma once

namespace vorn {

class PC;
struct Session;

// Enters s.points under the name typed; loads s.green_star for the frame.
void enter_high_score(PC& pc, Session& s);

}  // namespace vorn
