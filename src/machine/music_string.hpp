// Music strings for the speaker: "L15ceg>c", "P1P40", "T200O3C#8.D-" ...
#pragma once

#include <string_view>
#include <vector>

namespace vorn {

// The music state of the whole run; each tune starts from what the last one left.
struct MusicState {
  int tempo = 120;      // quarter notes per minute (32 to 255)
  int length = 4;       // a note without its own length lasts 1/length of a whole note
  int octave = 4;       // 0 to 6
  int articulation = 7; // eighths of its length that a note sounds: 7 normal, 8 legato, 6 staccato
  bool background = false;
};

// One note or pause of a tune: it lasts ms and sounds at hz for the first
// sound_ms of it (hz 0 or sound_ms 0: silent throughout).
struct MusicStep {
  double ms = 0;
  double sound_ms = 0;
  int hz = 0;
};

// The frequency of a note (semitone 0 = C to 11 = B) in an octave (0 to 6).
int note_frequency(int octave, int semitone);

// Reads a whole music string. On success appends its steps and leaves the
// state as the string leaves it; a malformed string throws
// Fatal("Illegal function call") and changes neither.
void read_music(std::string_view music, MusicState& state, std::vector<MusicStep>& steps);

}  // namespace vorn
