// What the hosts that a player sits in front of share (the window and the
// page): the time of day is the computer's own, and at the end the last
// screen stays in view a moment.
#pragma once

#include "machine/host.hpp"

namespace vorn {

class LiveHost : public Host {
 public:
  LiveHost() = default;
  LiveHost(const LiveHost&) = delete;
  LiveHost& operator=(const LiveHost&) = delete;

  TimeOfDay time_of_day() override;

  // Keeps the last screen in view until a key comes or ms have passed; a
  // host whose window was closed meanwhile ends the wait at once.
  virtual void linger(PC& pc, double ms);
};

}  // namespace vorn
