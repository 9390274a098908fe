// The sound-device choice, remembered in "sound.cop".
#pragma once
#include "machine/numeric.hpp"
namespace vorn {
class PC;
void SUONI(PC& pc, Int16& SBLA);
}  // namespace vorn
