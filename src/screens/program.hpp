// The program from start-up to the goodbye line.
#pragma once

#include "screens/session.hpp"
#include "texts/words.hpp"

namespace vorn {

class PC;

// Runs vorn on pc from start-up to its end; returns the exit status (0, or
// 255 after the fatal error report). RunStopped passes through.
int run_vorn(PC& pc);

// How the program starts. Without the questions, the processor class and the
// sound device stored last time are used and their screens, title line
// included, are not shown.
struct StartOptions {
  bool ask_questions = true;
  SlowLaneStep slow_lane_step = SlowLaneStep::KeyAfterWait;
  Language language = Language::Italian;
};
int run_vorn_with(PC& pc, const StartOptions& options);

}  // namespace vorn
