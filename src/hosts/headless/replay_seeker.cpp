#include "hosts/headless/replay_seeker.hpp"

#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "machine/whole_file.hpp"

namespace vorn {

namespace fs = std::filesystem;

namespace {

// An empty file gives an empty string, not nullopt, so put_back_record_files can tell a file to be
// emptied from one to be removed.
std::optional<std::string> contents_of(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Tells the progress every few thousand readings of the clock: often enough
// to answer a player within a second, seldom enough to cost nothing.
class ProgressWatcher : public SessionWatcher {
 public:
  explicit ProgressWatcher(const std::function<void(double)>& progress) : progress_(progress) {}
  void clock_moves(double ms, const Screen&) override {
    if (++reads_ % 4096 == 0) progress_(ms);
  }

 private:
  const std::function<void(double)>& progress_;
  std::uint64_t reads_ = 0;
};

}  // namespace

ReplaySeeker::ReplaySeeker(const Recording& recording, fs::path workdir, fs::path delivered,
                           std::function<int(PC&)> program)
    : recording_(recording), workdir_(std::move(workdir)), delivered_(std::move(delivered)), program_(std::move(program)) {
  // Has to come before the loop below, which must remember the recording's files and not what the
  // workdir held earlier.
  restore_recorded_files(recording_, workdir_);
  for (const char* name : kRecordedFiles) record_files_.emplace_back(workdir_ / name, contents_of(workdir_ / name));
}

void ReplaySeeker::put_back_record_files() {
  // The game rewrites its record files as it goes (the high-score table
  // above all); the next run must find them as the session began. Only a
  // changed file is written again, since each write waits for the disk.
  for (const auto& [file, contents] : record_files_) {
    const std::optional<std::string> now = contents_of(file);
    if (now == contents) continue;
    if (!contents) {
      std::error_code ec;
      fs::remove(file, ec);
      if (ec) throw RecordingError("cannot remove " + file.string() + ": " + ec.message());
    } else if (const auto failure = write_file_in_place(file, *contents)) {
      throw RecordingError(failure->message);
    }
  }
}

HeadlessResult ReplaySeeker::run(std::optional<double> until_ms, std::optional<std::size_t> until_moments,
                                 SessionWatcher* watcher) {
  put_back_record_files();
  HeadlessOptions o;
  o.write_files = false;
  o.keep_log = false;
  o.max_time_s = std::numeric_limits<double>::infinity();
  o.replay = &recording_;
  o.replay_until_ms = until_ms;
  o.replay_until_moments = until_moments;
  o.delivered = delivered_;
  o.watcher = watcher;
  return run_headless(workdir_, "", o, program_);
}

Screen ReplaySeeker::screen_at(double at_ms) {
  if (whole_ && at_ms >= whole_->end_ms) return whole_->screen;
  return run(at_ms).screen;
}

Screen ReplaySeeker::screen_at_moment(std::size_t index) {
  // The check itself makes the whole replay if none is kept yet, so a first call may run the
  // session twice.
  if (index >= moments().size()) throw std::out_of_range("the session has no moment " + std::to_string(index));
  // The run stops on a count, not an index: index 0 stops once 1 moment has been told.
  return run(std::nullopt, index + 1).screen;
}

const std::vector<TimedMoment>& ReplaySeeker::moments() {
  if (!whole_) {
    std::optional<ProgressWatcher> watcher;
    if (progress_) watcher.emplace(progress_);
    whole_ = run(std::nullopt, std::nullopt, watcher ? &*watcher : nullptr);
  }
  return whole_->moments;
}

double ReplaySeeker::length_ms() {
  moments();
  return whole_->end_ms;
}

const std::string& ReplaySeeker::diverged() {
  moments();
  return whole_->diverged;
}

}  // namespace vorn
