// The theatre: a recorded session watched like a video, with a timeline, the
// session's markers, seeking and speeds. This is what a host's controls ask
// of it, in plain numbers, the same in the window and on the page; the host
// draws it, plays the recording to the place asked and turns its keys and
// its pointer into commands.
//
//   Theatre t(length_ms, marker_ms, lane_step_ms);
//   t.clock().play(real_now);                  // at 1x from the start
//   if (auto to = t.command(TheatreCommand::Forward, real_now)) seek to *to;
//   t.clock().position(real_now)               // where the session stands
//
// The session's time is the recorded clock's; real time is the host's own,
// standing still while the host itself is paused (a minimised window).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The speeds a session plays at, slowest first; 1x is the recorded pace.
inline constexpr std::array<double, 7> kTheatreSpeeds{0.25, 0.5, 1, 2, 4, 8, 16};

// Where the session stands at each real moment: a position that runs at the
// chosen speed, or stands still while paused.
class TheatreClock {
 public:
  double position(double real_ms) const;
  // The real moment the position reaches session_ms; infinity while paused
  // (and the moment itself when it is already reached).
  double real_time_of(double session_ms, double real_ms) const;

  // The position becomes session_ms at real_ms, at the same speed, paused or not.
  void jump(double real_ms, double session_ms);
  void pause(double real_ms);
  void play(double real_ms);
  bool paused() const { return paused_; }

  // One speed down or up, from where the position stands; false at either end.
  bool slower(double real_ms);
  bool faster(double real_ms);
  double speed() const { return kTheatreSpeeds[speed_]; }
  bool at_recorded_pace() const { return speed() == 1; }

 private:
  void set_speed(double real_ms, std::size_t index);

  double anchor_real_ = 0, anchor_session_ = 0;
  std::size_t speed_ = 2;
  bool paused_ = false;
};

enum class TheatreCommand {
  PlayPause,
  Back,            // 5 s
  Forward,
  BackFar,         // 30 s
  ForwardFar,
  StepBack,        // one lane step, paused
  StepForward,
  PreviousMarker,
  NextMarker,
  Start,
  End,
  Slower,
  Faster,
  Leave,
};

// The command a key press stands for in the theatre, if any. Keys are named
// as browsers name them (KeyboardEvent.key: " ", "ArrowLeft", ",", "PageUp",
// "Escape"…), and the window names its keys the same way, so that both
// hosts have one set of keys. "+" comes as "=" on keyboards where it needs
// Shift; the keypad's "+" and "-" are the same characters.
std::optional<TheatreCommand> theatre_command_of_key(std::string_view key, bool shift);

// How far the arrows move, without and with Shift.
inline constexpr double kTheatreNearMs = 5000;
inline constexpr double kTheatreFarMs = 30000;
// The controls stay in view this long after the last use of them.
inline constexpr double kTheatreControlsShownMs = 3000;

class Theatre {
 public:
  // length_ms: the whole session; markers: its moments' times in order;
  // step_ms: one lane step of the game.
  Theatre(double length_ms, std::vector<double> markers, double step_ms);

  TheatreClock& clock() { return clock_; }
  const TheatreClock& clock() const { return clock_; }
  double length_ms() const { return length_ms_; }
  const std::vector<double>& markers() const { return markers_; }

  // Where the session stands, within its length.
  double position(double real_ms) const;
  bool at_end(double real_ms) const { return position(real_ms) >= length_ms_; }

  // Carries out a command at real_ms; returns where to seek when it asks
  // for a seek (within the session), else nothing. The clock is left at the
  // new position, so that the host need only bring the game there.
  std::optional<double> command(TheatreCommand c, double real_ms);
  // The pointer dragged the timeline to `fraction` of its width.
  double drag_to(double fraction, double real_ms);
  // The position becomes to_ms, within the session; returns where it stands.
  double seek(double to_ms, double real_ms);

  // The markers either side of the position: the last at or before it (or
  // the start) and the first after it (or the end); a clip is cut between them.
  std::pair<double, double> markers_around(double real_ms) const;

 private:
  TheatreClock clock_;
  double length_ms_;
  std::vector<double> markers_;
  double step_ms_;
};

// Minutes and seconds as the timeline shows them: "1:05", "12:00"; the
// seconds that have begun are not counted (0.9 s is "0:00").
std::string minutes_and_seconds(double ms);

// Where the timeline's bar stands over a picture at (x, y) of w x h pixels,
// so that the drawing and the pointer agree.
struct TimelineBar {
  int x = 0, y = 0, w = 0, h = 0;
  // The fraction of the bar's width that a pointer at px stands at, 0 to 1.
  double fraction_at(int px) const;
  // Whether a pointer at (px, py) takes hold of the bar (a little room around it).
  bool holds(int px, int py) const;
};
TimelineBar timeline_bar(int x, int y, int w, int h);

}  // namespace vorn
