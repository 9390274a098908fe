// Feeds arbitrary bytes to the voice file reader, then plays a little of what
// it read at the device's rate: neither may crash, read out of bounds or hang.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/voc.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vorn::VocSound sound = vorn::parse_voc(std::span(data, size));
  vorn::VocResampler play(sound, 44100);
  std::vector<std::int16_t> piece(4096);
  // A few seconds are enough to meet every segment kind; silences can be long.
  for (int i = 0; i < 64 && play.next(piece) > 0; ++i) {
  }
  return 0;
}
