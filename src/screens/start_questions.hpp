// The two questions at start-up: the processor class, remembered in
// "proce.tip", and the sound device, remembered in "sound.cop".
#pragma once

namespace vorn {

class PC;
struct Session;

// Sets s.processor.
void choose_processor(PC& pc, Session& s);
// The same for the class stored in "proce.tip", without asking.
void use_stored_processor(PC& pc, Session& s);

// Sets s.sound_device and s.voice_player, and gives a Sound Blaster's
// players and voices their working names.
void choose_sound_device(PC& pc, Session& s);
// The same for the device stored in "sound.cop", without asking.
void use_stored_sound_device(PC& pc, Session& s);

}  // namespace vorn
