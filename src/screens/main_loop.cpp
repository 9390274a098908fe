#include "screens/main_loop.hpp"

#include "screens/play_game.hpp"
#include "screens/victory.hpp"
#include "screens/high_scores.hpp"
#include "screens/program.hpp"

namespace vorn {

void play_game(PC& pc, Shell& s) {
  GIOCO(pc, s.SOU, s.DIF, s.SCORE, s.PUNTI, s.VORN, s.MAXI, s.CART, s.SBLA);
  after_game(pc, s);
}

void after_game(PC& pc, Shell& s) {
  if (s.MAXI == s.VORN) VITTOR(pc, s.PUNTI, s.CON, s.SBLA);
  // CON stays "s" until a victory is answered "n": no table meanwhile.
  if (s.SCORE < s.PUNTI && s.CON != "s") SELEZ(pc, s.PUNTI, s.STEVER, s.SBLA);
  if (s.CON == "n") s.PUNTI = 0;
}

}  // namespace vorn
