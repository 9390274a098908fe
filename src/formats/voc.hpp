// Creative Voice Files: the recorded voices of the Sound Blaster, read and
// written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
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

// The voice a player's command names, as the Sound Blaster's players find it
// in `dir`: NAME.voc, or NAME itself when it has an extension, in any case of
// letters. Where none is there, the name it would have.
std::filesystem::path find_voice_file(const std::filesystem::path& dir, std::string_view name);

// A voice file of 8-bit unsigned mono samples (version 1.10: an extended
// block with the exact rate, then the sound data).
std::vector<std::uint8_t> encode_voc(int rate, std::span<const std::uint8_t> samples);

}  // namespace vorn
