// The screen a failing operation ends the program with.
#pragma once

#include "machine/fatal.hpp"

namespace vorn {

class PC;

// From a new line: the message and where it happened, then "Hit any key to
// return to system"; waits for a fresh key, puts the display back in the text
// mode the machine started in, and gives the exit status, 255.
int fatal_report(PC& pc, const Fatal& f);

}  // namespace vorn
