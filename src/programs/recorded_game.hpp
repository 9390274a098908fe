// The game as a recording began it, for the programs that play one back
// (vorn's theatre, vorn-run, the page): with or without the start-up
// questions, in its language, and with the slow class's lane step of the
// vorn that made it.
#pragma once

#include "formats/replay.hpp"
#include "screens/program.hpp"

namespace vorn {

inline StartOptions start_options_of(const Recording& recording, Language language) {
  return {.ask_questions = !recording.questions_skipped,
          .slow_lane_step = recording.slow_key_before_wait() ? SlowLaneStep::KeyBeforeWait : SlowLaneStep::KeyAfterWait,
          .language = language};
}

}  // namespace vorn
