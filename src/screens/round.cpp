#include "screens/round.hpp"

#include "screens/game.hpp"
#include "screens/high_scores.hpp"
#include "screens/session.hpp"
#include "screens/victory.hpp"

namespace vorn {

void play_round(PC& pc, Session& s) {
  play_game(pc, s);
  after_game(pc, s);
}

void after_game(PC& pc, Session& s) {
  if (s.objects_in_list == s.objects_completed) show_victory(pc, s);
  // The answer stays "s" until a victory is answered "n": no table meanwhile.
  if (s.score_to_beat < s.points && s.victory_answer != "s") enter_high_score(pc, s);
  if (s.victory_answer == "n") s.points = 0;
}

}  // namespace vorn
