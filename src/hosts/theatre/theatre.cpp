/*
 * Runs a position through a recorded session and turns commands and pointer drags into changes of
 * it. The clock itself knows no bounds; Theatre clamps what it reads from the clock, and what seek
 * writes to it, to the session's length. A move sets the clock through seek and returns the place,
 * so that the caller can bring the game there; an empty answer means there is nothing to seek.
 */
#include "hosts/theatre/theatre.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn {

namespace {

// A previous-marker key pressed this soon after a marker, while playing,
// means the marker before it: the one just passed is the one being watched.
constexpr double kMarkerGraceMs = 1000;

}  // namespace

double TheatreClock::position(double real_ms) const {
  if (paused_) return anchor_session_;
  return anchor_session_ + (real_ms - anchor_real_) * speed();
}

// The inverse of position: at 2x, standing at 1000, session time 5000 comes 2000 ms after real_ms.
// The reached case is tested before the pause, so a time already passed is answered with real_ms
// even while paused.
double TheatreClock::real_time_of(double session_ms, double real_ms) const {
  const double now = position(real_ms);
  if (session_ms <= now) return real_ms;
  if (paused_) return std::numeric_limits<double>::infinity();
  return real_ms + (session_ms - now) / speed();
}

void TheatreClock::jump(double real_ms, double session_ms) {
  anchor_real_ = real_ms;
  anchor_session_ = session_ms;
}

void TheatreClock::pause(double real_ms) {
  if (paused_) return;
  // Must come before paused_ is set: a paused clock answers with its old anchor, and the time run
  // since then would be lost.
  jump(real_ms, position(real_ms));
  paused_ = true;
}

void TheatreClock::play(double real_ms) {
  if (!paused_) return;
  // Only the real anchor moves, as anchor_session_ already holds where the clock stood; the time
  // spent paused is thus not counted.
  anchor_real_ = real_ms;
  paused_ = false;
}

void TheatreClock::set_speed(double real_ms, std::size_t index) {
  jump(real_ms, position(real_ms));
  // The index is not checked here: slower and faster keep it within kTheatreSpeeds.
  speed_ = index;
}

bool TheatreClock::slower(double real_ms) {
  if (speed_ == 0) return false;
  set_speed(real_ms, speed_ - 1);
  return true;
}

bool TheatreClock::faster(double real_ms) {
  if (speed_ + 1 >= kTheatreSpeeds.size()) return false;
  set_speed(real_ms, speed_ + 1);
  return true;
}

Theatre::Theatre(double length_ms, std::vector<double> markers, double step_ms)
    : length_ms_(std::max(0.0, length_ms)), markers_(std::move(markers)), step_ms_(step_ms) {
  // The marker lookups below are binary searches and need ascending times.
  std::sort(markers_.begin(), markers_.end());
}

double Theatre::position(double real_ms) const { return std::clamp(clock_.position(real_ms), 0.0, length_ms_); }

// Leaves speed and pause as they are, so a seek while paused stays paused at the new place.
double Theatre::seek(double to_ms, double real_ms) {
  const double to = std::clamp(to_ms, 0.0, length_ms_);
  clock_.jump(real_ms, to);
  return to;
}

std::optional<double> Theatre::command(TheatreCommand c, double real_ms) {
  const double at = position(real_ms);
  switch (c) {
    case TheatreCommand::PlayPause:
      if (!clock_.paused()) {
        clock_.pause(real_ms);
        return std::nullopt;
      }
      clock_.play(real_ms);
      // Played again at the end, the session starts over.
      if (at >= length_ms_) return seek(0, real_ms);
      return std::nullopt;
    case TheatreCommand::Back: return seek(at - kTheatreNearMs, real_ms);
    case TheatreCommand::Forward: return seek(at + kTheatreNearMs, real_ms);
    case TheatreCommand::BackFar: return seek(at - kTheatreFarMs, real_ms);
    case TheatreCommand::ForwardFar: return seek(at + kTheatreFarMs, real_ms);
    case TheatreCommand::StepBack:
    case TheatreCommand::StepForward:
      // A step is looked at standing still: a step while playing pauses first.
      clock_.pause(real_ms);
      return seek(at + (c == TheatreCommand::StepBack ? -step_ms_ : step_ms_), real_ms);
    case TheatreCommand::PreviousMarker: {
      // With markers at 10000 and 20000, a press at 20400 leads to 10000 while playing, but to
      // 20000 while paused, where the position does not run on.
      const double before = clock_.paused() ? at : at - kMarkerGraceMs;
      const auto it = std::lower_bound(markers_.begin(), markers_.end(), before);
      return seek(it == markers_.begin() ? 0 : *std::prev(it), real_ms);
    }
    case TheatreCommand::NextMarker: {
      // Strictly after the position, so that a marker just reached is not found again.
      const auto it = std::upper_bound(markers_.begin(), markers_.end(), at);
      return seek(it == markers_.end() ? length_ms_ : *it, real_ms);
    }
    case TheatreCommand::Start: return seek(0, real_ms);
    case TheatreCommand::End: return seek(length_ms_, real_ms);
    case TheatreCommand::Slower: clock_.slower(real_ms); return std::nullopt;
    case TheatreCommand::Faster: clock_.faster(real_ms); return std::nullopt;
    case TheatreCommand::Leave: return std::nullopt;
  }
  return std::nullopt;
}

std::optional<TheatreCommand> theatre_command_of_key(std::string_view key, bool shift) {
  using C = TheatreCommand;
  struct Binding {
    std::string_view key;
    C plain, shifted;
  };
  static constexpr Binding kBindings[] = {
      {" ", C::PlayPause, C::PlayPause},
      {"Pause", C::PlayPause, C::PlayPause},
      {"F3", C::PlayPause, C::PlayPause},
      {"ArrowLeft", C::Back, C::BackFar},
      {"ArrowRight", C::Forward, C::ForwardFar},
      {",", C::StepBack, C::StepBack},
      {".", C::StepForward, C::StepForward},
      {"PageUp", C::PreviousMarker, C::PreviousMarker},
      {"PageDown", C::NextMarker, C::NextMarker},
      {"Home", C::Start, C::Start},
      {"End", C::End, C::End},
      {"-", C::Slower, C::Slower},
      {"+", C::Faster, C::Faster},
      {"=", C::Faster, C::Faster},
      {"Escape", C::Leave, C::Leave},
  };
  // Names must match exactly, case included; shift makes a difference for the two arrows alone.
  for (const Binding& b : kBindings)
    if (b.key == key) return shift ? b.shifted : b.plain;
  return std::nullopt;
}

double Theatre::drag_to(double fraction, double real_ms) {
  return seek(std::clamp(fraction, 0.0, 1.0) * length_ms_, real_ms);
}

std::pair<double, double> Theatre::markers_around(double real_ms) const {
  const double at = position(real_ms);
  // A marker exactly at the position counts as the one before: with markers at 10 and 20, position
  // 20 gives 20 and the session's end.
  const auto after = std::upper_bound(markers_.begin(), markers_.end(), at);
  const double from = after == markers_.begin() ? 0 : *std::prev(after);
  const double to = after == markers_.end() ? length_ms_ : *after;
  return {from, to};
}

std::string minutes_and_seconds(double ms) {
  // Whole seconds, rounded down: 65900 ms gives 65, shown as "1:05". Minutes are not carried into
  // hours, so an hour reads "60:00".
  const long seconds = ms > 0 ? long(std::floor(ms / 1000)) : 0;
  const long s = seconds % 60;
  return std::to_string(seconds / 60) + (s < 10 ? ":0" : ":") + std::to_string(s);
}

TimelineBar timeline_bar(int x, int y, int w, int h) {
  TimelineBar bar;
  bar.h = std::max(4, h / 60);
  bar.x = x + w / 20;
  // A twentieth of the width stays free on each side: a 640 x 400 picture at (0, 0) gets a bar 576
  // wide and 6 high at (32, 369). The minimum of 1 keeps fraction_at from dividing by zero.
  bar.w = std::max(1, w - 2 * (w / 20));
  bar.y = y + h - h / 16 - bar.h;
  return bar;
}

double TimelineBar::fraction_at(int px) const { return std::clamp(double(px - x) / w, 0.0, 1.0); }

bool TimelineBar::holds(int px, int py) const {
  // The room is one bar height at each end and two above and below; fraction_at clamps a pointer
  // beyond the ends to 0 or 1.
  return px >= x - h && px <= x + w + h && py >= y - 2 * h && py <= y + 3 * h;
}

}  // namespace vorn
