#include "hosts/schedule.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "machine/time_of_day.hpp"

namespace vorn {

Schedule::Schedule(double max_lag_ms, bool whole_ms) : max_lag_(max_lag_ms), whole_ms_(whole_ms) {}

double Schedule::whole_up(double ms) const { return whole_ms_ ? std::ceil(ms) : ms; }
double Schedule::whole_down(double ms) const { return whole_ms_ ? std::floor(ms) : ms; }

// Too far behind: the lag is dropped and the game goes on from now.
void Schedule::catch_up(double flow) { held_ = std::max(held_, whole_down(flow)); }

double Schedule::now(double real_ms) {
  if (paused_) return held_;
  const double flow = flowing(real_ms);
  if (flow - held_ > max_lag_) catch_up(flow);
  return held_;
}

void Schedule::wait_ended(double deadline_ms, double real_ms, bool reached) {
  const double flow = paused_ ? flowing(paused_at_) : flowing(real_ms);
  if (reached || flow >= deadline_ms) {
    // However late the host woke, the clock reads the moment waited for,
    // unless that leaves the game too far behind.
    if (flow - deadline_ms > max_lag_)
      catch_up(flow);
    else
      held_ = std::max(held_, whole_up(deadline_ms));
  } else {
    held_ = std::max(held_, whole_down(flow));
  }
}

void Schedule::pause(double real_ms) {
  if (paused_) return;
  paused_lag_ = flowing(real_ms) - held_;
  paused_ = true;
  paused_at_ = real_ms;
}

void Schedule::resume(double real_ms) {
  if (!paused_) return;
  paused_ = false;
  offset_.store(offset_.load() + std::max(0.0, real_ms - paused_at_));
}

TimeOfDay local_time_of_day() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&secs, &local);
  const double ms_of_second =
      double(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  // A leap second shows as the 59th, as the PC's clock had none.
  const double ms = ((local.tm_hour * 60.0 + local.tm_min) * 60.0 + std::min(local.tm_sec, 59)) * 1000.0 + ms_of_second;
  return time_of_day_after(TimeOfDay{0, 0, 0, 0}, ms);
}

}  // namespace vorn
