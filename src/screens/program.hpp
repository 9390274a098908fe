// The program from start-up to the goodbye line.
#pragma once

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
  // The slow class's lane step as vorn played it before recordings of
  // version 3: its key read before its wait (see Session).
  bool slow_key_before_wait = false;
  Language language = Language::Italian;
};
int run_vorn_with(PC& pc, const StartOptions& options);

}  // namespace vorn
