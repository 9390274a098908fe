// Seeking in a recorded session: the screen at any moment of it, and the
// moments worth finding again, all by playing the recording on the headless
// machine from its start. The game's state lives in its procedures' calls,
// so there is nothing smaller to keep and restore than the whole run; the
// virtual clock makes a run from the start fast enough for that.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/replay.hpp"
#include "hosts/headless/headless_host.hpp"
#include "machine/screen.hpp"

namespace vorn {

class PC;

class ReplaySeeker {
 public:
  // Plays `recording` (kept by reference: it must outlive the seeker) with
  // `program` in workdir, a game directory of its own over `delivered`.
  // Puts the recording's record files there and remembers them as they are
  // then, so that every run begins from the same files, as a fresh replay
  // would. Throws RecordingError when they cannot be put in place.
  ReplaySeeker(const Recording& recording, std::filesystem::path workdir, std::filesystem::path delivered,
               std::function<int(PC&)> program);

  // The screen a straight replay shows at `at_ms` of the session's clock:
  // everything the game did before it read the clock past that moment, or
  // the last screen when the session ends before it.
  Screen screen_at(double at_ms);
  // The screen as it is when the game tells moments()[index], which may
  // differ from screen_at its time when screens follow one another without
  // a reading of the clock (the table left at once for the menu).
  Screen screen_at_moment(std::size_t index);

  // The session's moments and its whole length, from one whole replay made
  // the first time either is asked for.
  const std::vector<TimedMoment>& moments();
  double length_ms();
  // Why that whole replay stopped short of its end: it no longer matches
  // its recording. Empty when it played whole.
  const std::string& diverged();
  // Told, now and then while that whole replay runs, how far on the
  // session's clock it has come; it may throw to end the replay there.
  void on_progress(std::function<void(double done_ms)> progress) { progress_ = std::move(progress); }

  // Puts the record files back as the session began, for a run of the game
  // from the start (each of the seeker's own runs does it first; a window
  // that plays the same recording in the same directory does it too).
  // Throws RecordingError.
  void put_back_record_files();

 private:
  HeadlessResult run(std::optional<double> until_ms, std::optional<std::size_t> until_moments = std::nullopt,
                     SessionWatcher* watcher = nullptr);

  const Recording& recording_;
  std::filesystem::path workdir_, delivered_;
  std::function<int(PC&)> program_;
  // Each record file as the runs begin with it; nullopt where there is none.
  std::vector<std::pair<std::filesystem::path, std::optional<std::string>>> record_files_;
  std::optional<HeadlessResult> whole_;
  std::function<void(double)> progress_;
};

}  // namespace vorn
