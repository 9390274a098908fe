// The high-score table "score.max": shown, a name entered, rewritten.
#pragma once
#include "machine/image.hpp"
#include "machine/numeric.hpp"
namespace vorn {
class PC;
void SELEZ(PC& pc, Int16& PUNTI, Image& STEVER, Int16& SBLA);
}  // namespace vorn
