// A host for the sound tests: a manual clock that jumps to each deadline, and
// a record of what reached the speaker and the log.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "machine/host.hpp"

namespace vorn::testing {

class SoundTestHost : public Host {
 public:
  double now_ms() override { return t; }
  TimeOfDay time_of_day() override { return {}; }
  void poll(PC&) override { ++polls; }
  void wait(PC&, double deadline_ms, bool) override {
    if (deadline_ms > 1e12) throw std::logic_error("waits for a key that never comes");
    if (deadline_ms > t) t = deadline_ms;
  }
  void speaker_note(const Note& n) override { notes.push_back(n); }
  void speaker_stop(double at_ms) override { stops.push_back(at_ms); }
  void log(std::string_view fields) override { events.emplace_back(fields); }
  bool has(HostFeature f) const override { return f == HostFeature::VirtualTime && virtual_time; }

  double t = 0;
  int polls = 0;
  bool virtual_time = true;
  std::vector<Note> notes;
  std::vector<double> stops;
  std::vector<std::string> events;
};

}  // namespace vorn::testing
