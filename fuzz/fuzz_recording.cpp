// The recording reader takes any bytes without crashing or hanging.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/replay.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    vorn::Recording r = vorn::parse_recording(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)r;
  } catch (const vorn::RecordingError&) {
  }
  return 0;
}
