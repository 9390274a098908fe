// The headless machine with a player who watches the screen: look() runs at
// every poll and, every look_every_ms, all through a wait, so the player can
// answer what the game shows while the game waits too.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "hosts/headless/headless_host.hpp"
#include "machine/keyboard.hpp"
#include "machine/pc.hpp"

namespace vorn::test {

class WatchingHost : public HeadlessHost {
 public:
  WatchingHost(std::vector<Directive> script, HeadlessOptions options, double look_every_ms)
      : HeadlessHost(std::move(script), options), look_every_ms_(look_every_ms) {}

  void poll(PC& pc) override {
    HeadlessHost::poll(pc);
    look(pc);
  }
  void wait(PC& pc, double deadline_ms, bool wake_on_key) override {
    for (;;) {
      look(pc);
      if ((wake_on_key && !pc.keyboard().empty()) || now_ms() >= deadline_ms) return;
      HeadlessHost::wait(pc, std::min(deadline_ms, now_ms() + look_every_ms_), wake_on_key);
    }
  }

 protected:
  virtual void look(PC& pc) = 0;

 private:
  double look_every_ms_;
};

}  // namespace vorn::test
