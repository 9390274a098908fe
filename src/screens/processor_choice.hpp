// The processor-speed choice at start-up, remembered in "proce.tip".
#pragma once
#include "machine/numeric.hpp"
namespace vorn {
class PC;
void PROCES(PC& pc, Int16& BEP);
}  // namespace vorn
