// The main menu: sound, activity and difficulty.
#pragma once

namespace vorn {

class PC;
struct Session;

// Loads both star pictures; sets s.sound_on, s.difficulty and s.activity,
// and returns when the space bar starts the activity.
void show_menu(PC& pc, Session& s);

}  // namespace vorn
