// A link's text, whatever it holds, is either refused with a RecordingError
// or decoded to bytes that encode back to the very same text; the recording
// it carries is then checked as a file's would be.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/base64url.hpp"
#include "formats/replay_link.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto bytes = vorn::base64url_decode(text))
    if (vorn::base64url_encode(*bytes) != text) __builtin_trap();
  const std::string link = "#replay=" + std::string(text);
  try {
    const std::string bytes = vorn::recording_bytes_of_link(link);
    if (bytes.size() > vorn::kMostLinkedRecordingBytes) __builtin_trap();
    vorn::RecordingLimits limits;
    limits.most_events = 1 << 10;
    (void)vorn::recording_from_link(link, limits);
  } catch (const vorn::RecordingError&) {
  }
  return 0;
}
