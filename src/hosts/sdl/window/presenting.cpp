/*
 * Decides when to draw by comparing the screen's version and blink phase with those last recorded
 * by shown, which must follow each draw; last_present is only read here, so the caller sets it.
 */
#include "hosts/sdl/window/presenting.hpp"

#include <algorithm>
#include <cmath>

namespace vorn {

bool PresentTiming::blinks(const Screen& s) {
  if (blink_checked_version_ != s.version()) {
    blink_checked_version_ = s.version();
    has_blink_ = !s.graphics() && s.any_blink();
  }
  return has_blink_;
}

bool PresentTiming::dirty(const Screen& s, double t, bool over_changed) {
  if (must_redraw || s.version() != shown_version_ || over_changed) return true;
  return blinks(s) && blink_lit(t) != shown_lit_;
}

bool PresentTiming::due(const Screen& s, double t, bool keys_waiting, bool over_changed) {
  if (!dirty(s, t, over_changed)) return false;
  const bool answer = key_to_answer_ && !keys_waiting && s.version() != shown_version_;
  // An answer skips this limit; at 60 Hz other changes wait until about 16.7 ms after
  // last_present.
  if (!answer && t - last_present < frame_ms) return false;
  if (!keys_waiting) key_to_answer_ = false;
  return true;
}

void PresentTiming::shown(const Screen& s, bool lit_cells) {
  shown_version_ = s.version();
  shown_lit_ = lit_cells;
  must_redraw = false;
}

double PresentTiming::next_wake(const Screen& s, double t, double own_wake, bool over_changed) {
  double wake = own_wake;
  if (dirty(s, t, over_changed)) wake = last_present + frame_ms;
  // Floor plus one gives the first turn strictly after t, even when t falls exactly on one.
  if (blinks(s)) wake = std::min(wake, (std::floor(t / kTextBlinkMs) + 1) * kTextBlinkMs);
  return wake;
}

}  // namespace vorn
