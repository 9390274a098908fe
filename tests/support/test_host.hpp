// A small Host for unit tests: a manual clock, keys handed over on request,
// and the log kept in memory.
#pragma once

#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "machine/fatal.hpp"
#include "machine/host.hpp"
#include "machine/pc.hpp"

namespace vorn::test {

struct TestHost : Host {
  double t = 0;
  TimeOfDay clock{};
  // Keys typed by the "player": each enters the queue at the next poll or wait.
  std::deque<std::string> typed;
  std::vector<std::string> events;
  int empty_reads = 0;

  double now_ms() override { return t; }
  TimeOfDay time_of_day() override { return clock; }
  void poll(PC& pc) override {
    while (!typed.empty()) {
      pc.keyboard().push(typed.front());
      typed.pop_front();
    }
  }
  // Time jumps to the deadline; a wait for a key with no key left to type
  // ends the run instead of hanging the test.
  void wait(PC& pc, double deadline_ms, bool wake_on_key) override {
    if (wake_on_key && !typed.empty()) {
      poll(pc);
      return;
    }
    if (deadline_ms == std::numeric_limits<double>::infinity()) throw RunStopped{};
    if (deadline_ms > t) t = deadline_ms;
  }
  void empty_read(PC&) override { ++empty_reads; }
  void log(std::string_view fields) override { events.emplace_back(fields); }
  bool has(HostFeature f) const override { return f == HostFeature::VirtualTime; }
};

}  // namespace vorn::test
