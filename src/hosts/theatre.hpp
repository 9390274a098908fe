// The theatre's controls, whatever host shows them: a recorded session's
// timeline (its length, its moments, the moments the picture changed), the
// clock that runs through it at a chosen speed, and where each control
// leads. The host plays the recording to the place asked, from the start
// when it lies behind, so that what it shows is what a straight replay shows.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "hosts/headless/headless_host.hpp"

namespace vorn {

// ¼× to 16×, each twice the one before.
inline constexpr double kTheatreSpeeds[] = {0.25, 0.5, 1, 2, 4, 8, 16};
inline constexpr int kNormalSpeed = 2;  // 1×, in kTheatreSpeeds
inline constexpr double kShortJumpMs = 5000;
inline constexpr double kLongJumpMs = 30000;
// The controls stay in view this long after the last use.
inline constexpr double kControlsShownMs = 3000;

enum class TheatreControl {
  PlayPause,
  Back,
  Forward,
  LongBack,
  LongForward,
  StepBack,  // while paused: the picture before the last change
  StepForward,
  PreviousMarker,
  NextMarker,
  Start,
  End,
  Slower,
  Faster,
  Leave,
};

// What the whole session holds, from one replay of it to its end.
struct TheatreTimeline {
  double length_ms = 0;
  std::vector<TimedMoment> markers;
  // The session's clock each time the picture had changed since the reading
  // before it, in order: one lane step apart in a game.
  std::vector<double> changes;
};

// The session's clock as the viewer sees it: it runs at the chosen speed
// from an anchor of the host's own real time, or stands still.
class TheatreClock {
 public:
  double position(double real_ms) const;
  bool playing() const { return playing_; }
  int speed_index() const { return speed_; }
  double speed() const { return kTheatreSpeeds[speed_]; }
  // Each keeps the position where it is at real_ms.
  void play(double real_ms, bool on);
  void set_speed(double real_ms, int index);
  void jump(double real_ms, double position_ms);

 private:
  double anchor_real_ = 0, anchor_position_ = 0;
  bool playing_ = true;
  int speed_ = kNormalSpeed;
};

// Where a control leads from `position_ms`: the place to show, or nothing
// when it moves nowhere (play, pause, speed, leave, a step while playing).
// Places are clamped to the session; a marker is found strictly before or
// after the position, with a second's grace backwards so that a viewer who
// just jumped to one can go on to the one before it.
std::optional<double> theatre_place(TheatreControl c, const TheatreTimeline& t, double position_ms, bool playing);

}  // namespace vorn
