// The program from start-up to the goodbye line.
#pragma once

namespace vorn {

class PC;

// Runs vorn on pc from start-up to its end; returns the exit status (0, or
// 255 after the fatal error report). RunStopped passes through.
int run_vorn(PC& pc);

}  // namespace vorn
