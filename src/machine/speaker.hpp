// The PC speaker: one queue of notes shared by tunes and tones, played in the
// background while the program goes on.
#pragma once

#include <deque>
#include <string_view>

#include "machine/music_string.hpp"

namespace vorn {

class PC;

class Speaker {
 public:
  // Returns when the whole queue, this tune included, has played.
  void play_tune(PC& pc, std::string_view music);
  // Waits for the sound before, queues this tone and returns as it starts.
  void sound_tone(PC& pc, int hz, float ticks);

  // When the queue plays out, in the host's milliseconds.
  double queue_end_ms() const { return end_ms_; }
  const MusicState& music() const { return music_; }

 private:
  void append(PC& pc, double ms, int hz);
  void drop_played(double now_ms);

  MusicState music_;
  double end_ms_ = 0;
  // The ends of the notes not yet played, for the room of the background queue.
  std::deque<double> pending_;
};

}  // namespace vorn
