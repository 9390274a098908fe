// The recording reader takes any bytes without crashing or hanging, and never
// holds more events than its limit (small here, so that the fuzzer meets it);
// what it read plays back to its end. Read from a file, the same bytes give
// the same recording, or the same refusal.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/replay.hpp"
#include "machine/fatal.hpp"

namespace {

// What a reading of the bytes came to: the recording's parts a replay
// relies on, or the refusal's message.
std::string outcome(const vorn::Recording& r) {
  std::string o = std::to_string(r.version) + " " + r.language + " " + std::to_string(r.event_count) +
                  (r.truncated ? " cut" : " whole") + (r.end ? " ended" : "") +
                  (r.damage ? " damaged: " + r.damage->why : "");
  for (const auto& f : r.files) o += " " + f.name + "=" + f.data;
  return o;
}

std::optional<std::string> read_from_file(std::string_view bytes, const vorn::RecordingLimits& limits) {
  const int fd = ::memfd_create("recording", MFD_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> o;
  if (::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) {
    try {
      o = outcome(vorn::read_recording("/proc/self/fd/" + std::to_string(fd), limits));
    } catch (const vorn::RecordingError& e) {
      o = e.what();
    }
  }
  ::close(fd);
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vorn::RecordingLimits limits;
  limits.most_events = 1 << 10;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string in_memory;
  try {
    vorn::Recording r = vorn::parse_recording(bytes, limits);
    in_memory = outcome(r);
    const vorn::RecordedEvents e = vorn::read_events(r);
    const std::size_t held = e.clocks.size() + e.keys.size() + e.times_of_day.size() + e.checkpoints.size();
    if (held > limits.most_events + 1) __builtin_trap();
    // Used up, the events end the replay, or stop it at their damage.
    const bool damaged = r.damage.has_value();
    vorn::ReplaySource source(std::move(r));
    const auto used_up = [damaged](const auto& read) {
      try {
        for (;;) read();
      } catch (const vorn::RunStopped&) {
        if (damaged) __builtin_trap();
      } catch (const vorn::RecordingDamaged&) {
        if (!damaged) __builtin_trap();
      } catch (const vorn::ReplayDiverged&) {
      }
    };
    used_up([&] { (void)source.clock_read(); });
    used_up([&] { (void)source.time_of_day_read(); });
    for (std::uint64_t read = 1; read <= 64; ++read) {
      (void)source.key_read(read);
      (void)source.end_due(read, read);
      try {
        source.checkpoint(read * vorn::kCheckpointReads, 0);
      } catch (const vorn::ReplayDiverged&) {
      }
    }
  } catch (const vorn::RecordingError& e) {
    in_memory = e.what();
  }
  if (const auto from_file = read_from_file(bytes, limits); from_file && *from_file != in_memory) __builtin_trap();
  return 0;
}
