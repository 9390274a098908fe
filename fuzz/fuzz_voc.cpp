// Feeds arbitrary bytes to the voice file reader, then plays a little of each
// stretch of what it read at the device's rate: neither may crash, read out
// of bounds or hang, and the voice never lasts longer than the longest one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/voc.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vorn::VocSound sound = vorn::parse_voc(std::span(data, size));
  if (sound.seconds() > vorn::kMostVoiceSeconds + 1e-6) __builtin_trap();
  // Every stretch kept to its first few milliseconds: the filter meets each
  // kind of segment and each change of rate without playing the whole voice.
  for (vorn::VocSegment& g : sound.segments) {
    const std::size_t keep = std::max(1, g.rate / 500);
    if (g.silence) g.silence = static_cast<std::uint32_t>(std::min<std::size_t>(g.silence, keep));
    if (g.samples.size() > keep) g.samples.resize(keep);
    if (&g - sound.segments.data() >= 16) break;
  }
  vorn::VocResampler play(sound, size % 2 ? 44100 : 8000);
  std::vector<std::int16_t> piece(128);
  for (int i = 0; i < 8 && play.next(piece) > 0; ++i) {
  }
  return 0;
}
