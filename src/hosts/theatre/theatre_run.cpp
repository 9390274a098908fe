#include "hosts/theatre/theatre_run.hpp"

#include <algorithm>
#include <utility>

namespace vorn {

TheatreRun::TheatreRun(Theatre theatre, std::function<void()> put_back)
    : theatre_(std::move(theatre)), put_back_(std::move(put_back)) {}

TheatreRun::TheatreRun(double lane_step_ms, std::function<void()> put_back)
    : lane_step_ms_(lane_step_ms), put_back_(std::move(put_back)) {}

void TheatreRun::begin_run(double real_ms) {
  if (put_back_) put_back_();
  stands_at_ = -std::numeric_limits<double>::infinity();
  arrived_ = false;
  if (learning()) {
    // The first run learns the whole session, as fast as the host allows.
    moments_.clear();
    target_ = std::numeric_limits<double>::infinity();
    return;
  }
  if (std::exchange(opened_, false)) theatre_->clock().jump(real_ms, 0);
  if (!target_) target_ = theatre_->position(real_ms);
  if (*target_ <= 0) target_.reset();
}

ClockAnswer TheatreRun::clock_read(double recorded_ms, double real_ms) {
  if (target_) {
    if (restart_due()) return Restart{};
    // Every reading up to the place asked for is the game's on its way
    // there, as a straight replay has it; the first past it ends the race,
    // and the screen in view is the place's.
    if (recorded_ms <= *target_) {
      stands_at_ = recorded_ms;
      return Race{};
    }
    theatre_->clock().jump(real_ms, *target_);
    target_.reset();
    arrived_ = true;
  }
  const TheatreClock& clock = theatre_->clock();
  if (clock.position(real_ms) >= recorded_ms) {
    stands_at_ = recorded_ms;
    return WaitUntil{real_ms};
  }
  return WaitUntil{clock.real_time_of(recorded_ms, real_ms)};
}

void TheatreRun::moment(SessionMoment m) {
  if (learning()) moments_.push_back({std::max(stands_at_, 0.0), m});
}

bool TheatreRun::ended(double real_ms) {
  const bool raced = racing();
  target_.reset();
  arrived_ = false;
  if (learning()) {
    std::vector<double> markers;
    for (const TimedMoment& m : moments_) markers.push_back(m.ms);
    theatre_.emplace(std::max(stands_at_, 0.0), std::move(markers), lane_step_ms_);
    theatre_->clock().jump(real_ms, 0);
    opened_ = true;
    return false;
  }
  TheatreClock& clock = theatre_->clock();
  clock.pause(real_ms);
  clock.jump(real_ms, theatre_->length_ms());
  stands_at_ = theatre_->length_ms();
  return raced;
}

ClockAnswer TheatreRun::at_end(double real_ms) {
  // The run stands at the end: any place before it is behind.
  if (restart_due()) return Restart{};
  target_.reset();
  // Played again here, it plays from the start (a seek), so the clock stays
  // at the end until then.
  if (!theatre_->clock().paused()) theatre_->clock().pause(real_ms);
  return WaitUntil{std::numeric_limits<double>::infinity()};
}

void TheatreRun::stand_at_target(double real_ms) {
  if (target_) theatre_->clock().jump(real_ms, *target_);
}

void TheatreRun::ask_for(double session_ms) { target_ = session_ms; }

bool TheatreRun::command(TheatreCommand c, double real_ms) {
  if (learning()) return false;
  stand_at_target(real_ms);
  const std::optional<double> to = theatre_->command(c, real_ms);
  if (to) ask_for(*to);
  return to.has_value();
}

void TheatreRun::drag_to(double fraction, double real_ms) {
  if (learning()) return;
  ask_for(theatre_->drag_to(fraction, real_ms));
}

void TheatreRun::seek(double session_ms, double real_ms) {
  if (learning()) return;
  ask_for(theatre_->seek(session_ms, real_ms));
}

double TheatreRun::position(double real_ms) const {
  if (target_) return *target_;
  return theatre_ ? theatre_->position(real_ms) : 0;
}

bool TheatreRun::audible() const {
  return theatre_ && !target_ && !theatre_->clock().paused() && theatre_->clock().at_recorded_pace();
}

bool TheatreRun::take_arrival() { return std::exchange(arrived_, false); }

}  // namespace vorn
