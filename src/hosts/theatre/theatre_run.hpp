// One showing of a recorded session in the theatre: where the game's run
// stands, the place the viewer asked for, and what each reading of the
// recorded clock must wait for. The game's state lives in its procedures'
// calls, so there is no snapshot to go back to: a place ahead is reached by
// racing on (every reading answered at once, nothing drawn, no sound), a
// place behind by a new run from the recording's start that races there.
// The host only pumps its events, draws and plays sound; every decision of
// the seek is made here, in plain numbers.
//
//   TheatreRun run(Theatre(length_ms, markers, step_ms), put_back_record_files);
//   for (;;) {                                  // one run of the game a turn
//     run.begin_run(real_now);
//     ...the game asks run.clock_read(ms, real_now) at each clock reading:
//        Race: give it at once; WaitUntil{t}: give it at real time t;
//        Restart: end the run (the replay's recording is used up for it)
//     ...at the recording's end, run.at_end(real_now) while the last screen stays
//   }
#pragma once

#include <functional>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

#include "hosts/theatre/theatre.hpp"
#include "machine/host.hpp"

namespace vorn {

// Give the reading at once, unseen and unheard: the run races to the place asked for.
struct Race {};
// Give the reading once the host's real time reaches real_ms (at once when it
// has; never while the theatre is paused), showing the game meanwhile, and
// ask again after anything the controls did.
struct WaitUntil {
  double real_ms = 0;
};
// The place asked for lies behind where the run stands: end this run and
// begin another from the recording's start.
struct Restart {};
using ClockAnswer = std::variant<Race, WaitUntil, Restart>;

class TheatreRun {
 public:
  // A showing whose length and markers are known; put_back (may be empty)
  // makes the game directory's record files as the session began, before
  // each run.
  explicit TheatreRun(Theatre theatre, std::function<void()> put_back = {});
  // A showing that learns the session first: its first run races through
  // the whole recording, noting the moments, and the theatre opens on it
  // when that run ends.
  TheatreRun(double lane_step_ms, std::function<void()> put_back = {});

  bool learning() const { return !theatre_; }
  // After learning.
  Theatre& theatre() { return *theatre_; }
  const Theatre& theatre() const { return *theatre_; }
  const std::vector<TimedMoment>& moments() const { return moments_; }

  // A run of the game begins from the recording's start, with its record
  // files put back: it races to where the theatre stands, unless that is the start.
  void begin_run(double real_ms);
  // The game reads the recorded clock at recorded_ms.
  ClockAnswer clock_read(double recorded_ms, double real_ms);
  // The game told a moment, at the last reading it was given.
  void moment(SessionMoment m);
  // The recording has ended. A learning run opens the theatre at the start;
  // any other stands paused at the end, its last screen in view. True when
  // a race was under way: a place past the last reading is reached here.
  bool ended(double real_ms);
  // While the last screen stays: Restart once the viewer asked for a place
  // before the end, else a wait for ever.
  ClockAnswer at_end(double real_ms);

  // The controls, at real_ms; true when the command asked for a place. A
  // place asked for while a race is under way counts from the place it races to.
  bool command(TheatreCommand c, double real_ms);
  // The pointer dragged the timeline to `fraction` of its width.
  void drag_to(double fraction, double real_ms);
  void seek(double session_ms, double real_ms);

  // A race is under way: nothing is drawn or heard.
  bool racing() const { return target_.has_value(); }
  // Where the viewer stands: the place a race goes to, else the theatre's position.
  double position(double real_ms) const;
  // The sound plays only at the recorded pace, and never in a race: a tune
  // at four times its speed is no longer the game's tune.
  bool audible() const;
  // The place asked for lies behind where the run stands: the run must end
  // and a new one begin (what Restart answers).
  bool restart_due() const { return target_ && *target_ < stands_at_; }
  // The last reading the run was given.
  double stands_at() const { return stands_at_; }
  // True once after a race reached its place, before that place is shown.
  bool take_arrival();

 private:
  void ask_for(double session_ms);
  // Lets a race's place be where the theatre stands before a control acts on it.
  void stand_at_target(double real_ms);

  std::optional<Theatre> theatre_;
  double lane_step_ms_ = 0;
  std::function<void()> put_back_;
  std::vector<TimedMoment> moments_;
  // The place the run races to, unseen and unheard.
  std::optional<double> target_;
  double stands_at_ = -std::numeric_limits<double>::infinity();
  bool arrived_ = false;
  // The theatre has just opened on what the first run learned: the next run
  // plays from the start.
  bool opened_ = false;
};

}  // namespace vorn
