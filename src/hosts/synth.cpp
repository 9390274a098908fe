/*
 * Plays queued notes as band-limited square waves, one 16-bit sample at a time. Adding a note
 * builds the wave table its pitch needs, so rendering only looks up samples. Wave, phase and gain
 * carry over between render calls, so consecutive blocks join without a click; times must not go
 * backwards, because finished notes are dropped from the queue.
 */
#include "hosts/synth.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorn {

namespace {

constexpr int kWaveSize = 8192;
constexpr double kFadeMs = 1.0;

// A square wave of `harmonics` odd harmonics, one cycle, its peak at 1. The
// Lanczos factors soften the ringing at the edges that a cut-off series has.
std::vector<float> square(int harmonics) {
  std::vector<double> sine(kWaveSize);
  for (int i = 0; i < kWaveSize; ++i) sine[i] = std::sin(2 * std::numbers::pi * i / kWaveSize);
  std::vector<double> sum(kWaveSize, 0.0);
  const int top = 2 * harmonics - 1;
  for (int k = 1; k <= top; k += 2) {
    // Dividing by top + 2 keeps the factor of the highest harmonic above zero.
    const double x = std::numbers::pi * k / (top + 2);
    const double a = (std::sin(x) / x) / k;
    for (int i = 0; i < kWaveSize; ++i) sum[i] += a * sine[(static_cast<long>(k) * i) % kWaveSize];
  }
  double peak = 0;
  for (double v : sum) peak = std::max(peak, std::abs(v));
  std::vector<float> wave(kWaveSize);
  for (int i = 0; i < kWaveSize; ++i) wave[i] = static_cast<float>(sum[i] / peak);
  return wave;
}

}  // namespace

Synth::Synth(int rate)
    : rate_(rate),
      max_harmonic_hz_(std::min(20000, rate * 9 / 20)),
      fade_step_(1000.0 / (kFadeMs * rate)) {}

const Synth::Wave* Synth::wave_for(int hz) const {
  if (hz <= 0 || hz >= max_harmonic_hz_) return nullptr;  // silent, or too high to hear
  const auto it = waves_.find((max_harmonic_hz_ / hz + 1) / 2);
  return it == waves_.end() ? nullptr : &it->second;
}

void Synth::prepare(int hz) {
  if (hz <= 0 || hz >= max_harmonic_hz_) return;
  // Counts the odd harmonics that stay under the limit: at 44100 Hz the limit is 19845, so 440 Hz
  // gives 45, then 23 harmonics, the highest at 19800 Hz.
  const int harmonics = (max_harmonic_hz_ / hz + 1) / 2;
  if (!waves_.count(harmonics)) waves_.emplace(harmonics, square(harmonics));
}

void Synth::add(const Note& n) {
  if (n.end_ms <= n.start_ms) return;
  prepare(n.hz);
  notes_.push_back({n, wave_for(n.hz)});
}

// Relies on notes being queued in order of start: later ones are popped from the back, and those
// already begun are shortened.
void Synth::stop(double at_ms) {
  while (!notes_.empty() && notes_.back().note.start_ms >= at_ms) notes_.pop_back();
  for (Queued& q : notes_) q.note.end_ms = std::min(q.note.end_ms, at_ms);
}

// A finished note still counts as busy until render drops it.
bool Synth::idle(double t_ms) const {
  return gain_ == 0 && (notes_.empty() || notes_.front().note.start_ms > t_ms);
}

void Synth::render(double t_ms, std::span<std::int16_t> out) {
  const double ms_per_sample = 1000.0 / rate_;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = t_ms + i * ms_per_sample;
    while (!notes_.empty() && notes_.front().note.end_ms <= t) notes_.pop_front();
    const Queued* now = (!notes_.empty() && notes_.front().note.start_ms <= t) ? &notes_.front() : nullptr;
    double target = 0;
    if (now && now->wave) {
      // The phase runs on into the new note: its wave takes over where the last one was.
      wave_ = now->wave;
      step_ = static_cast<double>(now->note.hz) / rate_;
      target = 1;
    }
    // With no note sounding, wave_ and step_ keep their last values, so the tone fades out at its
    // own pitch over about 1 ms.
    gain_ = gain_ < target ? std::min(target, gain_ + fade_step_) : std::max(target, gain_ - fade_step_);
    if (gain_ == 0 || !wave_) {
      phase_ = 0;
      out[i] = 0;
      continue;
    }
    const double pos = phase_ * kWaveSize;
    const int k = static_cast<int>(pos);
    const double frac = pos - k;
    // The wrap lets the last table entry blend into the first.
    const float a = (*wave_)[k % kWaveSize], b = (*wave_)[(k + 1) % kWaveSize];
    const double v = (a + (b - a) * frac) * gain_ * kPeak;
    out[i] = static_cast<std::int16_t>(std::lround(v * 32767));
    phase_ += step_;
    phase_ -= std::floor(phase_);
  }
}

}  // namespace vorn
