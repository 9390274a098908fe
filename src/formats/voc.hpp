// Creative Voice Files: the recorded voices of the Sound Blaster, read, written
// and brought to the rate of an audio device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vorn {

// A stretch of the voice at one sample rate: its samples (mono), or that
// many samples of silence.
struct VocSegment {
  int rate = 0;
  std::vector<std::int16_t> samples;
  std::uint32_t silence = 0;

  std::size_t length() const { return silence ? silence : samples.size(); }
};

struct VocSound {
  std::vector<VocSegment> segments;
  // Empty when the whole file was sound; else what was wrong where. The
  // segments then hold what came before the damage.
  std::string error;

  double seconds() const;
};

// No voice of a game lasts this long, and it could not be heard whole: the
// player is ended after a minute. What lies past it is left out.
inline constexpr double kMostVoiceSeconds = 60;

// Reads a whole file. Never throws; a damaged or truncated file yields what
// is valid in it and an error.
VocSound parse_voc(std::span<const std::uint8_t> file);

// A voice file of 8-bit unsigned mono samples (version 1.10: an extended
// block with the exact rate, then the sound data).
std::vector<std::uint8_t> encode_voc(int rate, std::span<const std::uint8_t> samples);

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
