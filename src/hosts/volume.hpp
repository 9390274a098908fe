// The window's volume: 0 (silence) to 100 in ten steps of F9 and F10. It
// scales what the audio device plays and nothing else: the game's own sound
// switch, its timing and its recordings stay as they are.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

namespace vorn {

inline constexpr int kVolumeMax = 100;
inline constexpr int kVolumeStep = 10;

// One step down (-1) or up (+1), onto the next multiple of ten, within 0 to 100.
constexpr int step_volume(int volume, int direction) {
  const int v = std::clamp(volume, 0, kVolumeMax);
  const int stepped = direction > 0 ? (v / kVolumeStep + 1) * kVolumeStep : ((v + kVolumeStep - 1) / kVolumeStep - 1) * kVolumeStep;
  return std::clamp(stepped, 0, kVolumeMax);
}

// The factor for the samples: each step sounds about as much louder as the
// one before (the ear hears loudness by ratios), 0 is silence.
inline float volume_gain(int volume) {
  const int v = std::clamp(volume, 0, kVolumeMax);
  if (v == 0) return 0.0f;
  if (v == kVolumeMax) return 1.0f;
  // 40 dB from the quietest step (10) to the loudest (100).
  const double decibels = (v - kVolumeMax) * (40.0 / (kVolumeMax - kVolumeStep));
  return static_cast<float>(std::pow(10.0, decibels / 20.0));
}

inline void apply_volume(std::span<std::int16_t> samples, float gain) {
  if (gain >= 1.0f) return;
  for (std::int16_t& s : samples) s = static_cast<std::int16_t>(std::lround(s * gain));
}

}  // namespace vorn
