/*
 * Keeps a playback position that runs from an anchor at the chosen speed, and works out the place
 * a control leads to. theatre_place touches no clock: it only answers with a position, which has
 * to be handed to jump for the clock to follow. Its searches rely on changes and markers being in
 * time order.
 */
#include "hosts/theatre.hpp"

#include <algorithm>
#include <iterator>

namespace vorn {

namespace {

// PgUp this soon after a marker goes to the one before it.
constexpr double kMarkerGraceMs = 1000;

}  // namespace

double TheatreClock::position(double real_ms) const {
  if (!playing_) return anchor_position_;
  return anchor_position_ + (real_ms - anchor_real_) * speed();
}

// Re-anchoring before the flag changes counts the time up to real_ms under the old state;
// otherwise resuming would add the whole pause to the position.
void TheatreClock::play(double real_ms, bool on) {
  jump(real_ms, position(real_ms));
  playing_ = on;
}

void TheatreClock::set_speed(double real_ms, int index) {
  // Settles the time already run at the old speed: 1000 ms at 1x, then 1000 ms at 4x, gives 5000
  // and not 8000.
  jump(real_ms, position(real_ms));
  speed_ = std::clamp(index, 0, int(std::size(kTheatreSpeeds)) - 1);
}

void TheatreClock::jump(double real_ms, double position_ms) {
  anchor_real_ = real_ms;
  anchor_position_ = position_ms;
}

std::optional<double> theatre_place(TheatreControl c, const TheatreTimeline& t, double position_ms, bool playing) {
  const auto clamped = [&](double ms) { return std::clamp(ms, 0.0, t.length_ms); };
  switch (c) {
    case TheatreControl::Back: return clamped(position_ms - kShortJumpMs);
    case TheatreControl::Forward: return clamped(position_ms + kShortJumpMs);
    case TheatreControl::LongBack: return clamped(position_ms - kLongJumpMs);
    case TheatreControl::LongForward: return clamped(position_ms + kLongJumpMs);
    case TheatreControl::Start: return 0.0;
    case TheatreControl::End: return t.length_ms;
    case TheatreControl::StepBack: {
      if (playing) return std::nullopt;
      // The last change strictly before the position, so that repeated steps keep moving: with
      // changes at 100 and 200, 200 leads to 100, then to 0.
      const auto it = std::lower_bound(t.changes.begin(), t.changes.end(), position_ms);
      return it == t.changes.begin() ? 0.0 : *std::prev(it);
    }
    case TheatreControl::StepForward: {
      if (playing) return std::nullopt;
      const auto it = std::upper_bound(t.changes.begin(), t.changes.end(), position_ms);
      return it == t.changes.end() ? t.length_ms : *it;
    }
    case TheatreControl::PreviousMarker: {
      std::optional<double> found;
      // The last match is the nearest one. With markers at 4000 and 9000, 9500 leads to 4000, as
      // 9000 is not before 8500.
      for (const TimedMoment& m : t.markers)
        if (m.ms < position_ms - kMarkerGraceMs) found = m.ms;
      return found.value_or(0.0);
    }
    case TheatreControl::NextMarker:
      for (const TimedMoment& m : t.markers)
        if (m.ms > position_ms) return clamped(m.ms);
      return t.length_ms;
    case TheatreControl::PlayPause:
    case TheatreControl::Slower:
    case TheatreControl::Faster:
    case TheatreControl::Leave: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace vorn
