// A voice brought to the rate of an audio device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "formats/voc.hpp"

namespace vorn {

// Plays out a voice at another rate, a piece at a time, through libsoxr's
// band-limited resampling, so that the images above the voice's own band stay
// out; silences stay silences without being held in memory. Each segment
// takes the device's samples its share of the voice's time ends on, so that
// a voice of many segments keeps its length.
class VocResampler {
 public:
  VocResampler(const VocSound& sound, int rate);
  ~VocResampler();
  VocResampler(const VocResampler&) = delete;
  VocResampler& operator=(const VocResampler&) = delete;
  // Fills out from the start; returns how many samples it wrote, 0 at the end.
  std::size_t next(std::span<std::int16_t> out);

 private:
  struct Converter;
  // Sets up the segment under way; false when no segment is left.
  bool begin_segment();

  const VocSound& sound_;
  int rate_;
  std::size_t segment_ = 0;
  bool begun_ = false;
  double seconds_done_ = 0;      // of the voice, at the end of the segment under way
  std::size_t left_ = 0;         // of the device's samples the segment under way still owes
  std::size_t fed_ = 0;          // of its samples, given to the converter
  bool spent_ = false;           // the converter has given all it had of them
  std::unique_ptr<Converter> converter_;
};

}  // namespace vorn
