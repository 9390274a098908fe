// Why the window holds the game still, in plain numbers: the player asked
// (Pause, F3, a gamepad's Start), the window is minimised or hidden (nobody
// sees the game), or it lost the focus when the settings say that pauses it.
#pragma once

#include <SDL_video.h>

namespace vorn {

class PauseReasons {
 public:
  explicit PauseReasons(bool on_focus_loss) : on_focus_loss_(on_focus_loss) {}

  void ask() { asked_ = true; }
  // Takes what a window event says of being seen and of the focus.
  void window_event(Uint8 event);
  // The game must be held still now.
  bool holds() const { return asked_ || hidden_ || focus_lost_; }

  // A hold begins: true when the player asked for it, who alone ends it
  // then (with a key); else it ends when the window is back (see).
  bool begin();
  // The window is seen again and has the focus, where that counts.
  bool back() const { return !hidden_ && !focus_lost_; }
  // The hold ended: the window is taken as seen again.
  void end();

 private:
  bool on_focus_loss_;
  bool asked_ = false;
  bool hidden_ = false;
  bool focus_lost_ = false;
};

}  // namespace vorn
