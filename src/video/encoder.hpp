// A video file made through FFmpeg's libraries: pictures of the game's
// colour numbers and the session's sound go in, in time order, and the
// container and codecs the file's name asks for come out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>

namespace vorn {

enum class VideoFormat {
  Mp4,   // H.264 (libx264) and AAC: plays in every browser and phone
  WebM,  // VP9 and Opus
  Gif,   // the EGA palette, each colour exact, and no sound
};

// The format a file's extension names (.mp4, .webm, .gif, in any case).
std::optional<VideoFormat> video_format_of(const std::filesystem::path& file);

// The display's 60 pictures a second; a frame is 1/60 s of the session.
inline constexpr int kFramesPerSecond = 60;
// The sound's rate, which both AAC and Opus take as it is: 800 samples a frame.
inline constexpr int kSoundRate = 48000;
inline constexpr int kSamplesPerFrame = kSoundRate / kFramesPerSecond;

// The encoder could not go on: a library's failure, or the file's (errno set).
struct EncoderError : std::runtime_error {
  EncoderError(const std::string& what, int error_ = 0) : std::runtime_error(what), error(error_) {}
  int error;
};

class VideoEncoder {
 public:
  // Writes to `fd`, open for reading and writing at its start, which stays
  // the caller's. `width` x `height` pictures of colour numbers 0-15.
  VideoEncoder(VideoFormat format, int fd, int width, int height);
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // The picture shown from `frame` (counted from the file's start) until the
  // next one given; frames come in increasing order.
  void picture(std::int64_t frame, std::span<const std::uint8_t> colours);
  // Whether the file has a sound track (a GIF has none).
  bool has_sound() const;
  // The next samples of the sound, mono, from the file's start on. Left out
  // of a GIF.
  void sound(std::span<const float> samples);
  // The next `samples` of the sound are silence: a long stretch costs the
  // file its silent packets, never their encoding.
  void silence(std::int64_t samples);
  // Ends the file `frames` frames long: the last picture stands until then.
  void finish(std::int64_t frames);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorn
