// The player's recordings: every session its own file, named by the date and
// time it began, with last.vrec always the newest. The oldest ordinary ones go
// when there are too many or they take too much room; a session that set a
// high score or reached the victory stays until the player deletes it.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace vorn {

struct KeptRecordingLimits {
  std::size_t max_files = 50;
  std::uintmax_t max_bytes = std::uintmax_t{20} << 20;
};

// Where the session beginning at local time `t` is recorded:
// DIR/YYYY-MM-DD_HH-MM-SS.vrec, with -2, -3... when that name is taken.
// A last.vrec left by an older vorn (not one of the dated files) is first
// given a dated name of its own, so that nothing is lost.
std::filesystem::path new_recording_path(const std::filesystem::path& dir, const std::tm& t);

// Makes last.vrec the recording at `file` (the same file, not a copy, so that
// it is the newest also while the session is recorded and after a crash).
void make_last(const std::filesystem::path& dir, const std::filesystem::path& file);

// Gives a finished recording a name that keeps it: ...-high-score.vrec or
// ...-victory.vrec. Returns the new path (the old one when it could not be renamed).
std::filesystem::path keep_recording(const std::filesystem::path& file, std::string_view why);

// Removes the oldest ordinary recordings beyond the limits; `current` is never removed.
void prune_recordings(const std::filesystem::path& dir, const std::filesystem::path& current,
                      const KeptRecordingLimits& limits = {});

// True for the name of an ordinary dated recording (one that may be pruned).
bool is_ordinary_recording_name(std::string_view name);

// What a session did that makes it worth keeping, noticed in the game's events.
class SessionMarks {
 public:
  // One event as the harness log writes it (the JSON fields after "t").
  void notice(std::string_view fields);
  bool high_score() const { return high_score_; }
  bool victory() const { return victory_; }
  // "victory", "high-score" or empty.
  std::string keep_reason() const;

 private:
  bool high_score_ = false;
  bool victory_ = false;
};

}  // namespace vorn
