// The speaker's sound: each note a square wave at its frequency, without the
// harmonics above what the output can carry (so the high notes don't alias
// into noise), its phase running on from note to note, and a fade of one
// millisecond where the sound starts or stops, so that nothing clicks.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <vector>

#include "machine/host.hpp"

namespace vorn {

class Synth {
 public:
  // The loudest sample: a quarter of full scale (-12 dBFS). The speaker was
  // loud, but a square wave at full scale is harsh in headphones.
  static constexpr double kPeak = 0.25;

  explicit Synth(int rate);

  // Makes the waveform of a frequency ready, so that render never builds one
  // (the audio device renders on a thread of its own; add calls it too).
  void prepare(int hz);
  // Queues a note of the host's timeline; notes come in time order.
  void add(const Note& n);
  // Silences everything from at_ms: later notes go, a note sounding then is cut.
  void stop(double at_ms);
  // Renders samples in order, the first at t_ms, each 1000/rate ms after the last.
  void render(double t_ms, std::span<std::int16_t> out);
  // Nothing sounds, fades or is queued to start before t_ms.
  bool idle(double t_ms) const;

  int rate() const { return rate_; }

 private:
  using Wave = std::vector<float>;
  const Wave* wave_for(int hz) const;

  struct Queued {
    Note note;
    const Wave* wave;
  };

  int rate_;
  int max_harmonic_hz_;
  // By the number of odd harmonics; map nodes stay where they are.
  std::map<int, Wave> waves_;
  std::deque<Queued> notes_;
  const Wave* wave_ = nullptr;
  double step_ = 0;   // cycles per sample
  double phase_ = 0;  // 0 to 1
  double gain_ = 0;
  double fade_step_;
};

}  // namespace vorn
