// What outlives one screen: the choices of the start-up and the menu, the
// score and the objects completed, the list of objects and the two star
// pictures the screens share. The program holds one Session for its whole run
// and hands it to every screen.
#pragma once

#include <array>
#include <string>

#include "machine/image.hpp"
#include "machine/numeric.hpp"
#include "texts/words.hpp"

namespace vorn {

// The processor class chosen at start-up, remembered in "proce.tip" as 1 or 2.
enum class ProcessorClass { Slow, Fast };

// The old game stretched its busy loops by this factor on a fast processor;
// the instructions' light still counts its moments with it.
inline Int16 delay_factor(ProcessorClass p) { return p == ProcessorClass::Fast ? 140 : 0; }

// The sound device, remembered in "sound.cop" as its number 0 to 2.
enum class SoundDevice : Int16 { Speaker = 0, BlasterPro = 1, Blaster16 = 2 };

// What the menu's middle box shows, and so what the space bar starts.
enum class Activity : Int16 { Game = 0, Instructions = 1, End = 2 };

// How the slow class's lane step takes its key: after the step's wait, so
// that a key pressed during the wait is answered at its end; or, as vorn
// played before it did so, before the wait (its recordings play back so).
enum class SlowLaneStep : std::uint8_t { KeyAfterWait, KeyBeforeWait };

struct Session {
  // The language of every text the screens draw; a recording keeps it.
  Language language = Language::Italian;
  ProcessorClass processor = ProcessorClass::Slow;
  SlowLaneStep slow_lane_step = SlowLaneStep::KeyAfterWait;
  SoundDevice sound_device = SoundDevice::Speaker;
  // The start of every voice command ("vplay /q" or "play /q"); empty with the speaker.
  std::string voice_player;
  // The menu's sound switch and the keys "s" and "a" of a game. The old game
  // kept it as a number, 0 for on; it starts on.
  bool sound_on = true;
  // 1 to 3; 0 until the menu is first shown, which makes it 1.
  Int16 difficulty = 0;
  Activity activity = Activity::Game;

  // The score of the table's fifth place, read at the start of every game:
  // a game's points must beat it to enter the table.
  Int16 score_to_beat = 0;
  // The player's points; they carry into the next game only after a victory
  // answered "s".
  Int16 points = 0;
  // Objects completed in the current or last game, and how many there are to
  // complete (set to 10 by every game).
  Int16 objects_completed = 0;
  Int16 objects_in_list = 0;
  // The victory screen's answer, "s" (go on with this score) or "n", whatever
  // letters the language answers with; empty before the first victory, and
  // kept until the next one.
  std::string victory_answer;

  // The object list: element k names the object of symbol k (1 to 10).
  std::array<std::string, 11> object_names;
  // The star pictures of the frames: "steros.grh" (red) and "stever.grh" (green).
  Image red_star{600};
  Image green_star{600};

  bool uses_blaster() const { return sound_device != SoundDevice::Speaker; }
  // The speaker plays the game's tunes and tones only with the sound on and no
  // Sound Blaster chosen.
  bool speaker_sounds() const { return sound_on && !uses_blaster(); }
};

}  // namespace vorn
