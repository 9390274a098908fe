// Any music string either is refused whole or gives steps that make sense:
// no crash, no hang, times finite and not negative, pitches a speaker can
// make, and the state left within its bounds. A refused string changes nothing.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "machine/fatal.hpp"
#include "machine/music_string.hpp"

namespace {

bool sane(const vorn::MusicState& s) {
  return s.tempo >= 32 && s.tempo <= 255 && s.length >= 1 && s.length <= 64 && s.octave >= 0 && s.octave <= 6 &&
         s.articulation >= 6 && s.articulation <= 8;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view music(reinterpret_cast<const char*>(data), size);
  // The state the last tune left: the first byte picks one of a few.
  vorn::MusicState state;
  if (size > 0) {
    state.tempo = 32 + data[0] % 224;
    state.octave = data[0] % 7;
    state.length = 1 + data[0] % 64;
    state.articulation = 6 + data[0] % 3;
  }
  const vorn::MusicState before = state;
  std::vector<vorn::MusicStep> steps;
  try {
    vorn::read_music(music, state, steps);
  } catch (const vorn::Fatal&) {
    if (!steps.empty() || state.tempo != before.tempo || state.octave != before.octave ||
        state.length != before.length || state.articulation != before.articulation ||
        state.background != before.background)
      __builtin_trap();
    return 0;
  }
  if (!sane(state)) __builtin_trap();
  for (const vorn::MusicStep& s : steps) {
    if (!std::isfinite(s.ms) || s.ms < 0 || !std::isfinite(s.sound_ms) || s.sound_ms < 0 || s.sound_ms > s.ms + 1e-9)
      __builtin_trap();
    if (s.hz < 0 || s.hz > 40000) __builtin_trap();
  }
  return 0;
}
