// The headless machine: the emulated PC on a virtual clock, driven by a
// script, with screen dumps and an event log. What vorn-run and the tests use.
//
// A script has one directive a line (blank lines and lines starting with #
// are skipped):
//   key NAME   one keystroke (Enter, Esc, Space, Backspace, Up, Down, Left,
//              Right, PgUp, PgDn, or one printable character)
//   type TEXT  each character of the rest of the line as a keystroke
//   wait MS    let the game run for MS milliseconds of virtual time
//   idle       let the game run until it reads the keyboard and finds it empty
//   pause MS   the player pauses the game for MS milliseconds: its clock
//              stands still and the speaker is silent meanwhile (the WAV
//              holds MS of silence there); the log, the dumps and a
//              recording are those of the same run without the pause
//   dump NAME  the screen as it is now, as NAME.png and NAME.txt
//
// The directives are carried out whenever the game polls, reads or waits.
// Keys enter the queue at the virtual time they are reached (the 15-key
// limit applies). Every wait of the game advances the clock at once. When
// all directives are used up and the game has to wait again, the run stops.
//
// In a test:
//   HeadlessOptions o;                       // no out_dir: all in memory
//   auto r = run_headless(dir, "key Enter\nidle\ndump after\n", o,
//                         [&](PC& pc) { show_menu(pc, session); return 0; });
//   r.status, r.log (the log.jsonl lines), r.dumps.at("after"), r.screen
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "machine/host.hpp"
#include "machine/screen.hpp"

namespace vorn {

class WavRecorder;
struct Recording;

struct Directive {
  enum class Kind { Key, Wait, Idle, Dump, Pause };
  Kind kind = Kind::Idle;
  std::string text;  // Key: the key text; Dump: the name
  double ms = 0;     // Wait, Pause
  int line = 0;      // where it stands in the script, from 1
};

// A script that cannot be run: the line (from 1) and what is wrong.
struct ScriptError : std::runtime_error {
  ScriptError(int line_, const std::string& what_)
      : std::runtime_error("line " + std::to_string(line_) + ": " + what_), line(line_) {}
  int line;
};

// `type TEXT` comes out as one Key directive per character. Dump names are
// plain file names (no directory parts). Throws ScriptError.
std::vector<Directive> parse_script(std::string_view text);

// Sees a replay as a player would have seen and heard it: what a video of the
// session is made from.
class SessionWatcher {
 public:
  virtual ~SessionWatcher() = default;
  // The game is about to read the clock at `ms`; `screen` shows all it did
  // before, so it stood on the display until then.
  virtual void clock_moves(double ms, const Screen& screen) = 0;
  virtual void note(const Note&) {}
  virtual void stop(double /*at_ms*/) {}
  // A child command line the game ran at `at_ms` (the voice player's).
  virtual void command(std::string_view /*line*/, double /*at_ms*/) {}
};

struct HeadlessOptions {
  TimeOfDay clock{};           // the time of day at start (12:00:00.00)
  double max_time_s = 3600;    // virtual seconds after which the run stops
  // Where dumps, log.jsonl and final.png/.txt go. Files are written only
  // when out_dir is set and write_files is on; else all stays in the result.
  std::filesystem::path out_dir;
  bool write_files = true;
  // The log's lines kept in the result as well (HeadlessResult::log). A long
  // run that writes log.jsonl, or one that needs no log, keeps none, so that
  // its memory does not grow with the session.
  bool keep_log = true;
  std::optional<std::filesystem::path> wav;  // record the speaker there
  // Record the session there, as vorn records the sessions played in its window.
  std::optional<std::filesystem::path> record;
  // The recorded session's language by its code; empty for the original Italian.
  std::string record_language;
  // Play this recording back in place of a script: its keys and its clock
  // drive the game, and the run ends where the recording ends.
  const Recording* replay = nullptr;
  // With a replay: stop when the game would read the clock past this moment
  // (milliseconds of the recorded clock), so that the screen at the end is
  // the screen a straight replay shows then.
  std::optional<double> replay_until_ms;
  // With a replay: stop as soon as the game has told this many moments, on
  // the screen of the last of them. Several screens may pass at one reading
  // of the clock (a key answered at once); this finds the moment's own.
  std::optional<std::size_t> replay_until_moments;
  // The delivered data, read in place under the workdir's own files; empty
  // when the workdir is a game directory of its own.
  std::filesystem::path delivered;
  // With a replay: told of the clock, the screen, the sound and the commands
  // as the session goes (not kept by the host).
  SessionWatcher* watcher = nullptr;
};

struct HeadlessResult {
  // 0 when the script ran out (or the time did), else what the program
  // returned; 255 when it was stopped inside the fatal error report.
  int status = 0;
  // The lines of log.jsonl, without their line ends; the last is the exit.
  std::vector<std::string> log;
  // NAME -> the text dump of every `dump NAME`, and "final".
  std::map<std::string, std::string> dumps;
  // The screen at the end, and the virtual time.
  Screen screen;
  double end_ms = 0;
  // Set when a replay stopped because it no longer matched its recording.
  std::string diverged;
  // The moments the game told, in their order.
  std::vector<TimedMoment> moments;
};

class PC;

class HeadlessHost : public Host {
 public:
  HeadlessHost(std::vector<Directive> script, HeadlessOptions options);
  ~HeadlessHost() override;

  double now_ms() override { return now_; }
  TimeOfDay time_of_day() override;
  void poll(PC& pc) override;
  void wait(PC& pc, double deadline_ms, bool wake_on_key) override;
  void empty_read(PC& pc) override;
  void speaker_note(const Note& n) override;
  void speaker_stop(double at_ms) override;
  void log(std::string_view fields) override;
  bool log_wanted() const override { return log_file_ || options_.keep_log; }
  void moment(SessionMoment m) override;
  bool has(HostFeature f) const override { return f == HostFeature::VirtualTime; }

  // Writes NAME.txt/.png (when files are on) and keeps the text.
  void dump(const Screen& screen, const std::string& name);
  // Logs the exit event, writes the final dump and closes the files.
  void finish(const Screen& screen, int status);

  // A replay: no script, waits end at once, and the virtual time is the
  // recorded clock's (follow_clock is told each value the game reads).
  void set_replaying() { replaying_ = true; }
  // The screen a watcher is shown as the clock moves.
  void watch_screen(const Screen* screen) { watched_screen_ = screen; }
  void follow_clock(double ms);

  bool script_done() const { return next_ >= script_.size(); }
  bool fatal_seen() const { return fatal_seen_; }
  std::vector<std::string>& log_lines() { return log_; }
  std::map<std::string, std::string>& dumps() { return dumps_; }
  std::vector<TimedMoment>& moments() { return moments_; }

 private:
  // Carries out the directives that need no time, up to a wait or idle that
  // is still running.
  void run_script(PC& pc);
  [[noreturn]] void stop();

  std::vector<Directive> script_;
  HeadlessOptions options_;
  std::size_t next_ = 0;
  double now_ = 0;
  double max_ms_;
  // The end of the wait directive under way, if one is.
  std::optional<double> wait_until_;
  bool idle_pending_ = false;
  bool fatal_seen_ = false;
  bool replaying_ = false;
  const Screen* watched_screen_ = nullptr;
  std::vector<std::string> log_;
  std::map<std::string, std::string> dumps_;
  std::vector<TimedMoment> moments_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> log_file_;
  std::unique_ptr<WavRecorder> wav_;
};

// Runs program (the game's run_vorn, or a part of it) on a fresh PC in
// workdir, driven by script. Throws ScriptError before anything runs if the
// script is bad; a Fatal or other exception that leaves program passes through.
HeadlessResult run_headless(const std::filesystem::path& workdir, std::string_view script,
                            const HeadlessOptions& options, std::function<int(PC&)> program);

// The number form of the log's times: integral milliseconds without decimals.
std::string log_number(double v);

}  // namespace vorn
