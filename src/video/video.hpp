// A recorded session, or a stretch of it, as a video file: the replay runs on
// the headless machine's virtual clock and each picture and each sample goes
// to the encoder as the game makes it, so that nothing of the session is held
// and the file is made far faster than the session was played.
//
//   ReplayGame game{workdir, delivered, program};
//   write_video(recording, game, {.out = "clip.mp4", .from_ms = 5000, .to_ms = 20000},
//               [](double done_ms, double total_ms) { ...; return !cancelled; });
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>

#include "video/encoder.hpp"

namespace vorn {

class PC;
struct Recording;

struct VideoOptions {
  // The file, its format by its extension (.mp4, .webm, .gif).
  std::filesystem::path out;
  // The stretch of the session's clock, in milliseconds; to its end when no `to_ms`.
  double from_ms = 0;
  std::optional<double> to_ms;
  // 640 x 480 times this each way.
  int scale = 1;
  // Every one of the display's 60 frames a second, and not only the frames
  // where the picture changes (the same pictures, in a larger file).
  bool every_frame = false;
};

// Where a replay plays: its game directory (the recording's record files are
// put there), the delivered data read beneath it, and the game as the
// recording began it.
struct ReplayGame {
  std::filesystem::path workdir;
  std::filesystem::path delivered;
  std::function<int(PC&)> program;
};

// How far the video has come, in milliseconds of the stretch, of how many;
// told after each piece of the work (a picture, a tenth of a second of
// sound, a stretch of silence), so that it comes many times a second of
// real time. It answers whether to go on.
using VideoProgress = std::function<bool(double done_ms, double total_ms)>;

// What was asked cannot be made: an unknown extension, a stretch outside the
// session, a scale out of range. Nothing was written.
struct VideoRequestError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// The file could not be written (its message names it and the cause); no
// part of it was left under its name.
struct VideoWriteError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The progress said to stop: nothing was written.
struct VideoCancelled : std::runtime_error {
  VideoCancelled() : std::runtime_error("the video was cancelled") {}
};

// The largest --scale: 8 is 5120 x 3840, beyond any screen.
inline constexpr int kMostVideoScale = 8;

// Writes the video whole, or throws VideoRequestError, VideoWriteError,
// VideoCancelled, or ReplayDiverged when the replay no longer matches its
// recording.
void write_video(const Recording& recording, const ReplayGame& game, const VideoOptions& options,
                 const VideoProgress& progress = {});

// What the window's theatre saves with V: the stretch from_ms to to_ms of
// a recording as an MP4 in `folder` (made when missing), named by the local
// time as a screenshot is; returns the file. Each clip plays in a game
// directory of its own over `delivered`, with `program`, telling `progress`
// (which may stop it). Throws what write_video throws, and
// std::runtime_error when the folder cannot be made.
using ClipToFolder = std::function<std::filesystem::path(const Recording& recording, double from_ms, double to_ms,
                                                         const std::filesystem::path& folder,
                                                         const VideoProgress& progress)>;
ClipToFolder clips_as_mp4(std::optional<std::filesystem::path> delivered, std::function<int(PC&)> program);

}  // namespace vorn
