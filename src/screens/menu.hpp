// The main menu: sound, activity and difficulty.
#pragma once
#include "machine/image.hpp"
#include "machine/numeric.hpp"
namespace vorn {
class PC;
void MENU(PC& pc, Int16& SOU, Int16& DIF, Int16& TIP, Image& STEROS, Image& STEVER, Int16& SBLA);
}  // namespace vorn
