#include "formats/voc_resampler.hpp"

#include <algorithm>
#include <cmath>

#include <soxr.h>

namespace vorn {

struct VocResampler::Converter {
  Converter(soxr_t s, int from) : soxr(s), from_rate(from) {}
  ~Converter() { soxr_delete(soxr); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  soxr_t soxr;
  int from_rate;
};

VocResampler::VocResampler(const VocSound& sound, int rate) : sound_(sound), rate_(rate) {}

VocResampler::~VocResampler() = default;

bool VocResampler::begin_segment() {
  if (segment_ >= sound_.segments.size()) return false;
  const VocSegment& g = sound_.segments[segment_];
  const double start = seconds_done_;
  seconds_done_ += static_cast<double>(g.length()) / g.rate;
  left_ = static_cast<std::size_t>(std::max(0LL, std::llround(seconds_done_ * rate_) - std::llround(start * rate_)));
  fed_ = 0;
  spent_ = false;
  begun_ = true;
  if (g.silence || g.rate == rate_) return true;
  // Sound broken by silences comes back at its rate: the converter is kept.
  if (converter_ && converter_->from_rate == g.rate && !soxr_clear(converter_->soxr)) return true;
  converter_.reset();
  // Samples in and out as they are: no dither, so that a voice plays the same every time.
  soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  io.flags |= SOXR_NO_DITHER;
  // The band kept whole to about three quarters of the lower Nyquist
  // frequency, then falling away to nothing at it: the top of the voices
  // sounds as it always has.
  soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  quality.passband_end = 0.77;
  // A table of the filter's steps this small is set up in a third of the
  // time of the library's own, and holds them to well past 8-bit samples.
  soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  runtime.coef_size_kbytes = 32;
  soxr_error_t error = nullptr;
  const soxr_t s = soxr_create(g.rate, rate_, 1, &error, &io, &quality, &runtime);
  // Without a converter (no memory for one) the segment keeps its time in silence.
  if (!error && s) converter_ = std::make_unique<Converter>(s, g.rate);
  return true;
}

std::size_t VocResampler::next(std::span<std::int16_t> out) {
  std::size_t n = 0;
  while (n < out.size()) {
    if (!begun_ && !begin_segment()) break;
    if (left_ == 0) {
      ++segment_;
      begun_ = false;
      continue;
    }
    const VocSegment& g = sound_.segments[segment_];
    const std::span<std::int16_t> room = out.subspan(n, std::min(out.size() - n, left_));
    const std::vector<std::int16_t>& s = g.samples;
    std::size_t made = 0;
    bool more = false;  // the converter holds more of this segment
    if (!g.silence && g.rate == rate_) {
      made = std::min(room.size(), s.size() - std::min(fed_, s.size()));
      std::copy_n(s.begin() + static_cast<std::ptrdiff_t>(fed_), made, room.begin());
      fed_ += made;
    } else if (!g.silence && converter_ && !spent_) {
      // Once every sample is in, the converter gives out what it holds.
      const bool all_in = fed_ == s.size();
      std::size_t taken = 0;
      const soxr_error_t error = soxr_process(converter_->soxr, all_in ? nullptr : s.data() + fed_, s.size() - fed_,
                                              &taken, room.data(), room.size(), &made);
      fed_ += taken;
      if (error) {
        made = 0;
        converter_.reset();
      } else {
        spent_ = all_in && made == 0;
        more = !spent_;
      }
    }
    // Silence, or what a segment's samples fall short of its time.
    if (made == 0 && !more) {
      std::fill(room.begin(), room.end(), std::int16_t{0});
      made = room.size();
    }
    n += made;
    left_ -= made;
  }
  return n;
}

}  // namespace vorn
