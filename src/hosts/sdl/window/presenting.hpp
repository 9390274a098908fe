// When the window shows the game's screen, in plain numbers: a changed
// screen at most once a display frame, except that the game's answer to a key
// is shown at once; a blinking screen again at each turn of its blink.
#pragma once

#include <cstdint>

#include "hosts/screenshot.hpp"
#include "machine/screen.hpp"

namespace vorn {

class PresentTiming {
 public:
  // The display's frame; a 60 Hz one until the display says.
  double frame_ms = 1000.0 / 60;
  // When the picture was last shown (real ms).
  double last_present = -1e18;
  // The window itself changed (its size, a pause, the controls): draw again.
  bool must_redraw = true;

  // A key came since the last present: what the game draws next answers it.
  void key_pushed() { key_to_answer_ = true; }

  // Whether `s` has blinking cells (known once per version of it).
  bool blinks(const Screen& s);
  // Whether blinking cells are lit in a picture of `s` shown at t.
  bool lit(const Screen& s, double t) { return blinks(s) ? blink_lit(t) : true; }

  // The picture shown differs from what `s` looks like at t, or from what
  // the window draws over it (`over_changed`).
  bool dirty(const Screen& s, double t, bool over_changed);
  // Whether to show the picture now. Once the game has taken the key
  // (keys_waiting false) and drawn, its answer is shown at once; a present
  // while the key still waits to be read (a lane step of the slow class reads
  // it only at the end of its span) does not show the answer, whose own
  // present must still come at once.
  bool due(const Screen& s, double t, bool keys_waiting, bool over_changed);
  // The picture of `s` was shown, its blinking cells lit or not.
  void shown(const Screen& s, bool lit_cells);

  // The next moment the picture needs showing for its own sake: a pending
  // frame, the blink's next turn, or `own_wake` (what is drawn over it going).
  double next_wake(const Screen& s, double t, double own_wake, bool over_changed);

 private:
  bool key_to_answer_ = false;
  std::uint64_t shown_version_ = 0;
  bool shown_lit_ = true;
  std::uint64_t blink_checked_version_ = 0;
  bool has_blink_ = false;
};

}  // namespace vorn
