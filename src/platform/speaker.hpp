// The PC speaker: one queue of notes shared by tunes and tones, played in the
// background while the program goes on.
#pragma once

#include <string_view>

namespace vorn {

class PC;

class Speaker {
 public:
  // Returns when the whole queue, this tune included, has played.
  void play_tune(PC& pc, std::string_view music);
  // Waits for the sound before, queues this tone and returns as it starts.
  void sound_tone(PC& pc, int hz, float ticks);
};

}  // namespace vorn
