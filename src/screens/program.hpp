// The game shell: the module variables and the program from start-up to the
// goodbye line.
#pragma once

#include <array>
#include <string>

#include "machine/image.hpp"
#include "machine/numeric.hpp"

namespace vorn {

class PC;

// The two globals that procedures read directly.
extern Int16 BEP;
extern std::string SCHEDA;

// The module variables that outlive one screen; procedures get them by reference.
struct Shell {
  Int16 SBLA = 0, SOU = 0, DIF = 0, TIP = 0, SCORE = 0, PUNTI = 0, VORN = 0, MAXI = 0, L = 0;
  std::string CON;
  std::array<std::string, 11> CART;
  Image STEROS{600};
  Image STEVER{600};
};

// Runs vorn on pc from start-up to its end; returns the exit status (0, or
// 255 after the fatal error report). RunStopped passes through.
int run_vorn(PC& pc);

}  // namespace vorn
