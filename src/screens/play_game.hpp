// One game.
#pragma once
#include <array>
#include <string>
#include "machine/numeric.hpp"
namespace vorn {
// Lets callers declare and call GIOCO without PC's full definition.
class PC;
// Every parameter is a non-const reference, so callers must pass variables it may change.
void GIOCO(PC& pc, Int16& SOU, Int16& DIF, Int16& SCORE, Int16& PUNTI, Int16& VORN, Int16& MAXI,
           std::array<std::string, 11>& CART, Int16& SBLA);
}  // namespace vorn
