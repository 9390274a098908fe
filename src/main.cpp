// vorn: the game in its window.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/recordings_kept.hpp"
#include "formats/replay.hpp"
#include "formats/replay_link.hpp"
#include "programs/recorded_game.hpp"
#include "hosts/command_line.hpp"
#include "hosts/datadir.hpp"
#include "hosts/game_lock.hpp"
#include "hosts/sdl/message_box.hpp"
#include "hosts/sdl/sdl_host.hpp"
#include "hosts/sdl/window_replay.hpp"
#include "hosts/settings.hpp"
#include "hosts/temp_game_dir.hpp"
#include "hosts/text_rows.hpp"
#include "machine/fatal.hpp"
#include "machine/pc.hpp"
#include "machine/records.hpp"
#include "machine/whole_file.hpp"
#include "screens/pace.hpp"
#include "screens/program.hpp"
#include "video/video.hpp"

namespace fs = std::filesystem;

namespace {

// The game, started as the options say.
std::function<int(vorn::PC&)> the_game(const vorn::StartOptions& options) {
  return [options](vorn::PC& pc) { return vorn::run_vorn_with(pc, options); };
}

// Where the settings come from and go back to.
struct SettingsPlace {
  fs::path file;
  vorn::SettingsFile loaded;
};

// What the window remembers goes back into the settings file. --fullscreen
// and --window count for one run: unless the player switched in this run,
// the file keeps the fullscreen it had.
void remember_window(const SettingsPlace& place, const vorn::SdlHost& host) {
  if (place.file.empty()) return;
  vorn::RememberedSettings now = host.remembered();
  if (!host.fullscreen_switched()) now.fullscreen = place.loaded.settings.fullscreen;
  std::string error;
  if (!vorn::save_settings(place.file, place.loaded, now, error))
    std::fprintf(stderr, "vorn: the settings were not saved: %s\n", error.c_str());
}

std::optional<fs::path> delivered_data() { return vorn::delivered_data(vorn::executable_path()); }

// The game directory the player named: it must be there; what it lacks of the
// delivered files is copied in, never replacing the player's own. The
// installed data itself is never played in.
std::optional<fs::path> named_game_directory(const fs::path& dir, int& status) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    std::fprintf(stderr, "vorn: --dir: no such directory: %s\n", dir.c_str());
    status = vorn::kUsageStatus;
    return std::nullopt;
  }
  if (vorn::is_delivered_directory(dir, vorn::executable_path())) {
    std::fprintf(stderr,
                 "vorn: --dir: %s holds the game as it is delivered, which vorn never changes; "
                 "without --dir the game plays over it with your own record files\n",
                 dir.c_str());
    status = vorn::kUsageStatus;
    return std::nullopt;
  }
  if (!vorn::holds_game_files(dir)) {
    if (const auto data = delivered_data()) {
      try {
        vorn::copy_missing_files(*data, dir);
      } catch (const fs::filesystem_error& e) {
        std::fprintf(stderr, "vorn: cannot fill the game directory %s: %s\n", dir.c_str(), e.code().message().c_str());
        status = 1;
        return std::nullopt;
      }
    }
    if (!vorn::holds_game_files(dir)) {
      std::fprintf(stderr, "vorn: no game files in %s\n", dir.c_str());
      status = 1;
      return std::nullopt;
    }
  }
  return fs::absolute(dir);
}

std::unique_ptr<vorn::SdlHost> open_window(const vorn::Settings& settings) {
  try {
    return std::make_unique<vorn::SdlHost>(settings);
  } catch (const vorn::NoDisplay& e) {
    std::fprintf(stderr, "vorn: %s\n", e.what());
    return nullptr;
  }
}

// The word that names the newest kept recording on the command line (a file
// of that name in the current directory is ./last).
constexpr std::string_view kNewestRecording = "last";

int watch_recording(const fs::path& argument, const vorn::Settings& settings, const SettingsPlace& place) {
  fs::path file = argument;
  if (argument.native() == kNewestRecording) {
    const fs::path dir = vorn::recordings_dir();
    std::error_code ec;
    if (dir.empty() || !fs::exists(dir / "last.vrec", ec)) {
      std::fprintf(stderr, "vorn: --replay last: no session has been recorded yet%s%s\n",
                   dir.empty() ? "" : " in ", dir.c_str());
      return 1;
    }
    file = dir / "last.vrec";
  }
  vorn::Recording rec;
  try {
    rec = vorn::read_recording_or_link(file.native());
  } catch (const vorn::RecordingError& e) {
    std::fprintf(stderr, "vorn: %s: %s\n", vorn::replay_argument_shown(file.native()).c_str(), e.what());
    return vorn::kUsageStatus;
  }
  // A recording plays in its own language, whatever the setting.
  const std::optional<vorn::Language> language = vorn::recorded_language(rec.language);
  if (!language) {
    std::fprintf(stderr, "vorn: %s: the recording is in a language this vorn lacks (%s)\n",
                 vorn::replay_argument_shown(file.native()).c_str(),
                 rec.language.c_str());
    return vorn::kUsageStatus;
  }
  if (rec.truncated)
    std::fprintf(stderr, "vorn: %s is cut short; it plays up to where it ends\n",
                 vorn::replay_argument_shown(file.native()).c_str());
  try {
    const vorn::TempGameDir workdir(delivered_data());
    vorn::remove_stale_temporary_files(workdir.path());
    vorn::restore_recorded_files(rec, workdir.path());
    auto host = open_window(settings);
    if (!host) return 1;
    // Played as the vorn that made it started and paced it.
    const vorn::StartOptions options = vorn::start_options_of(rec, *language);
    vorn::TheatreOptions theatre;
    theatre.lane_step_ms = vorn::kLaneStepMs;
    // V saves the clip between the marks as an MP4 beside the screenshots.
    theatre.save_clip = vorn::clips_as_mp4(delivered_data(), the_game(options));
    theatre.clip_folder = vorn::screenshot_folder_of(settings);
    const vorn::TheatreResult shown =
        vorn::show_recording_in_window(*host, workdir.path(), workdir.delivered(), rec, "vorn", the_game(options), theatre);
    remember_window(place, *host);
    return shown.status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorn: %s\n", e.what());
    return 1;
  }
}

// Where this session's recording goes, with last.vrec pointing at it.
struct SessionRecording {
  fs::path dir, file;
  std::unique_ptr<vorn::SessionRecorder> recorder;
};

SessionRecording start_recording(vorn::PC& pc, const fs::path& game_dir, bool ask_questions,
                                 vorn::Language language) {
  SessionRecording s;
  s.dir = vorn::recordings_dir();
  if (s.dir.empty()) return s;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  s.file = vorn::new_recording_path(s.dir, local);
  const vorn::RecordingStart start{.questions_skipped = !ask_questions,
                                   .language = vorn::recorded_language_code(language)};
  s.recorder = std::make_unique<vorn::SessionRecorder>(s.file, game_dir, start);
  if (!s.recorder->ok()) {
    s.recorder.reset();
    return s;
  }
  vorn::make_last(s.dir, s.file);
  vorn::prune_recordings(s.dir, s.file);
  pc.set_tap(s.recorder.get());
  return s;
}

void finish_recording(vorn::PC& pc, SessionRecording& s, const vorn::SessionMarks& marks) {
  pc.set_tap(nullptr);
  if (!s.recorder) return;
  s.recorder.reset();
  if (const std::string why = marks.keep_reason(); !why.empty()) s.file = vorn::keep_recording(s.file, why);
  vorn::prune_recordings(s.dir, s.file);
}

}  // namespace

int main(int argc, char** argv) {
  // A failed write of the output is the program's failure.
  vorn::check_standard_output_at_exit("vorn");
  // Past a file-size limit a write fails and says so, instead of the system
  // ending the program without a word.
  vorn::ignore_file_size_signal();
  const vorn::ParsedCommandLine parsed = vorn::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  if (parsed.exit_status) {
    std::fputs(parsed.out.c_str(), stdout);
    std::fputs(parsed.err.c_str(), stderr);
    return *parsed.exit_status;
  }
  const vorn::CommandLine& options = parsed.options;

  SettingsPlace place;
  place.file = vorn::settings_path(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  if (!place.file.empty()) place.loaded = vorn::load_settings(place.file);
  for (const std::string& w : place.loaded.warnings) std::fprintf(stderr, "vorn: %s\n", w.c_str());
  const vorn::Settings settings = vorn::apply_command_line(place.loaded.settings, options);
  if (options.show_settings) {
    vorn::Settings shown = settings;
    shown.screenshot_folder = vorn::screenshot_folder_of(settings);
    std::fputs(vorn::settings_report(place.file, place.loaded, options, shown).c_str(), stdout);
    return 0;
  }

  if (options.replay) return watch_recording(*options.replay, settings, place);

  vorn::GameDirectory game_dir;
  if (options.dir) {
    int status = 0;
    const auto named = named_game_directory(*options.dir, status);
    if (!named) return status;
    game_dir.own = *named;
  } else {
    try {
      game_dir = vorn::game_directory();
    } catch (const vorn::DataDirError& e) {
      std::fprintf(stderr, "vorn: %s\n", e.what());
      return 1;
    }
  }

  // Where the game writes: the lock, the record files and the renames' links.
  const fs::path& dir = game_dir.own;
  std::string lock_error;
  const std::optional<vorn::GameLock> lock = vorn::GameLock::take(dir, lock_error);
  if (!lock) {
    const std::string message = "vorn is already running in " + dir.string();
    std::fprintf(stderr, "%s\n", message.c_str());
    // Started from a terminal, the player reads the line above; a box would
    // only hold the terminal until someone clicks it away.
    if (!::isatty(STDIN_FILENO) && !::isatty(STDERR_FILENO)) vorn::show_message_box("vorn", message);
    return 1;
  }
  if (!lock_error.empty()) std::fprintf(stderr, "vorn: %s; going on without the lock\n", lock_error.c_str());
  // What writes killed halfway in earlier sessions left behind (never while
  // another copy could be writing: the lock is held).
  vorn::remove_stale_temporary_files(dir);

  std::unique_ptr<vorn::SdlHost> host = open_window(settings);
  if (!host) return 1;
  vorn::SessionMarks marks;
  host->set_event_listener([&marks](std::string_view fields) { marks.notice(fields); });

  int status = 0;
  vorn::Screen last;
  {
    vorn::PC pc(*host, dir, game_dir.delivered);
    // Every session is recorded, so that it can be played again exactly.
    SessionRecording recording = start_recording(pc, dir, settings.ask_at_start, settings.language);
    try {
      status = the_game({.ask_questions = settings.ask_at_start, .language = settings.language})(pc);
    } catch (const vorn::QuitRequested&) {
      status = 0;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vorn: %s\n", e.what());
      return 1;
    }
    finish_recording(pc, recording, marks);
    // After a normal end the last screen stays a moment, as it did on the PC
    // before the prompt came back; the fatal report has had its key already.
    if (status != 255) host->linger(pc, 2000);
    last = pc.screen().as_seen();
  }
  remember_window(place, *host);
  host.reset();
  vorn::print_text_rows(last, stdout);
  return status;
}
