// The recording reader takes any bytes without crashing or hanging, and never
// holds more events than its limit (small here, so that the fuzzer meets it);
// what it read plays back to its end.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/replay.hpp"
#include "machine/fatal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vorn::RecordingLimits limits;
  limits.most_events = 1 << 10;
  try {
    vorn::Recording r =
        vorn::parse_recording(std::string_view(reinterpret_cast<const char*>(data), size), limits);
    const vorn::RecordedEvents e = vorn::read_events(r);
    const std::size_t held = e.clocks.size() + e.keys.size() + e.times_of_day.size() + e.checkpoints.size();
    if (held > limits.most_events + 1) __builtin_trap();
    vorn::ReplaySource source(std::move(r));
    try {
      for (;;) (void)source.clock_read();
    } catch (const vorn::RunStopped&) {
    }
    try {
      for (;;) (void)source.time_of_day_read();
    } catch (const vorn::RunStopped&) {
    }
    for (std::uint64_t read = 1; read <= 64; ++read) {
      (void)source.key_read(read);
      (void)source.end_due(read, read);
    }
  } catch (const vorn::RecordingError&) {
  }
  return 0;
}
