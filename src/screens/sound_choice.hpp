// The sound-device choice, remembered in "sound.cop".
#pragma once

namespace vorn {

class PC;
struct Session;

// Sets s.sound_device and s.voice_player, and gives a Sound Blaster's
// players and voices their working names.
void choose_sound_device(PC& pc, Session& s);
// The same for the device stored in "sound.cop", without asking.
void use_stored_sound_device(PC& pc, Session& s);

}  // namespace vorn
