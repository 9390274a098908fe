// The game's clock for a host that runs in real time (the window, the
// browser). The game measures every span from the clock it reads, so the
// clock keeps a schedule: while the game keeps up, time only moves inside its
// waits, and a wait for a moment ends with the clock at that moment however
// late the host woke, so that what the game does between two waits (drawing,
// showing the screen) comes out of the next span instead of being added to it.
//
//   real time  the host's own clock, in milliseconds, running on for ever;
//   game time  what the game reads: never goes back, stands still while
//              paused, and runs behind the schedule by at most max_lag.
//
// A host uses it like this:
//   now_ms():          return schedule.now(real());
//   wait(deadline D):  sleep until real() reaches schedule.real_deadline(D)
//                      (or a key comes), then schedule.wait_ended(D, real(), reached);
//   the speaker:       plays its notes on schedule.flowing(real()).
//
// When the game falls more than max_lag behind (a stalled machine, a dragged
// window, a child program that ran), the lag is dropped and the schedule
// starts afresh from now: missed steps are never raced through.
#pragma once

#include <atomic>

#include "machine/host.hpp"

namespace vorn {

class Schedule {
 public:
  // whole_ms: the clock reads in whole milliseconds (what a recording keeps
  // in a byte); a wait for a moment with a fraction ends at the next whole one.
  explicit Schedule(double max_lag_ms, bool whole_ms = true);

  // The game's clock at real time real_ms.
  double now(double real_ms);
  // When a wait for the game's deadline_ms ends, in real time.
  double real_deadline(double deadline_ms) const { return deadline_ms + offset_.load(); }
  // A wait for deadline_ms came back at real_ms: reached (its time came), or
  // not (a key ended it early, and the next span starts from then).
  void wait_ended(double deadline_ms, double real_ms, bool reached);

  // The player's pause: game time stands still from pause to resume, and the
  // schedule goes on afterwards exactly where it stopped.
  void pause(double real_ms);
  void resume(double real_ms);
  bool paused() const { return paused_; }

  // The schedule's time running with real time: what the sound follows.
  // Safe to call on another thread (the audio device's); while paused it
  // runs on, so the sound must hold still by itself then.
  double flowing(double real_ms) const { return real_ms - offset_.load(); }
  // How far the game runs behind the schedule at real_ms (0 while it waits on time).
  double lag(double real_ms) const { return paused_ ? paused_lag_ : flowing(real_ms) - held_; }

  double max_lag() const { return max_lag_; }
  void set_max_lag(double ms) { max_lag_ = ms; }

 private:
  double whole_up(double ms) const;
  double whole_down(double ms) const;
  void catch_up(double flow);

  double max_lag_;
  bool whole_ms_;
  // The time the game reads.
  double held_ = 0;
  // Real time minus the schedule's time: grows by every pause.
  std::atomic<double> offset_{0};
  bool paused_ = false;
  double paused_at_ = 0;
  double paused_lag_ = 0;
};

// The time of day of the computer vorn runs on, in the whole timer ticks the
// PC's clock moves in.
TimeOfDay local_time_of_day();

}  // namespace vorn
