#include "hosts/live_host.hpp"

#include "hosts/schedule.hpp"
#include "machine/fatal.hpp"
#include "machine/pc.hpp"

namespace vorn {

TimeOfDay LiveHost::time_of_day() { return local_time_of_day(); }

void LiveHost::linger(PC& pc, double ms) {
  // A key typed before this moment is no answer to the last screen.
  pc.keyboard().clear();
  const double deadline = now_ms() + ms;
  try {
    while (pc.keyboard().empty() && now_ms() < deadline) wait(pc, deadline, true);
  } catch (const QuitRequested&) {
  }
}

}  // namespace vorn
