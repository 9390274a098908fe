// The victory screen: go on with this score?
#pragma once
#include <string>
#include "machine/numeric.hpp"
namespace vorn {
class PC;
void VITTOR(PC& pc, Int16& PUNTI, std::string& CON, Int16& SBLA);
}  // namespace vorn
