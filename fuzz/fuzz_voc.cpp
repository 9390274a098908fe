// Feeds arbitrary bytes to the voice file reader, then plays a little of each
// stretch of what it read at the device's rate: neither may crash, read out
// of bounds or hang, and the voice never lasts longer than the longest one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/voc_resampler.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vorn::VocSound sound = vorn::parse_voc(std::span(data, size));
  if (sound.seconds() > vorn::kMostVoiceSeconds + 1e-6) __builtin_trap();
  // The first few stretches, each kept to its first fraction of a
  // millisecond: the resampler meets each kind of segment and each change of
  // rate without playing the whole voice (setting up the library's converter
  // for a new rate costs more than a whole stretch this short).
  if (sound.segments.size() > 4) sound.segments.resize(4);
  for (vorn::VocSegment& g : sound.segments) {
    const std::size_t keep = std::max(2, g.rate / 4000);
    if (g.silence) g.silence = static_cast<std::uint32_t>(std::min<std::size_t>(g.silence, keep));
    if (g.samples.size() > keep) g.samples.resize(keep);
  }
  // Mostly at the usual device rate; now and then at a low one, where most
  // voices must be brought down.
  vorn::VocResampler play(sound, size % 8 ? 44100 : 8000);
  std::vector<std::int16_t> piece(64);
  for (int i = 0; i < 4 && play.next(piece) > 0; ++i) {
  }
  return 0;
}
