// The emulated PC: the one door through which the game reaches the screen,
// pictures, keyboard, clock, random numbers, speaker and child commands.
// Plain deterministic state; time and input come from a Host.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "machine/game_files.hpp"
#include "machine/host.hpp"
#include "machine/image.hpp"
#include "machine/keyboard.hpp"
#include "machine/random.hpp"
#include "machine/screen.hpp"

namespace vorn {

class Speaker;

enum class EndKind { None, Quit, Stop };

// Keyboard reads between two screen checksums of a recording.
inline constexpr std::uint64_t kCheckpointReads = 4096;

// Taps on what enters the game from outside: the keyboard reads and the
// clock. The replay recorder listens to them.
class InputTap {
 public:
  virtual ~InputTap() = default;
  // A keyboard read (counted from 1) returned a key text; empty reads are not told.
  virtual void key_read(std::uint64_t /*read_number*/, const std::string& /*key_text*/) {}
  virtual void clock_read(double /*ms*/) {}
  virtual void time_of_day_read(const TimeOfDay&) {}
  // The session ended from outside (the window closed, or the harness
  // stopped it) at the point given by the reads of keyboard and clock so far.
  virtual void ended(EndKind /*kind*/, std::uint64_t /*reads*/, std::uint64_t /*clock_reads*/) {}
  // Every few thousand keyboard reads: a checksum of the screen.
  virtual void checkpoint(std::uint64_t /*read_number*/, std::uint32_t /*screen_hash*/) {}
};

// In place of the keyboard queue and the host's clock: a recording played back.
class InputSource {
 public:
  virtual ~InputSource() = default;
  // The key text of keyboard read number n (counted from 1), or the empty text.
  virtual std::string key_read(std::uint64_t n) = 0;
  virtual double clock_read() = 0;
  virtual TimeOfDay time_of_day_read() = 0;
  // How the recorded session ended, if it ended at this point.
  virtual EndKind end_due(std::uint64_t reads, std::uint64_t clock_reads) = 0;
  // Compares the screen with the recording's checksum at this read (throws on a mismatch).
  virtual void checkpoint(std::uint64_t /*read_number*/, std::uint32_t /*screen_hash*/) {}
};

class PC {
 public:
  // The game directory is workdir, or, with a delivered directory, workdir's
  // files over the delivered ones (see GameFiles).
  PC(Host& host, std::filesystem::path workdir, std::filesystem::path delivered = {});
  ~PC();
  PC(const PC&) = delete;
  PC& operator=(const PC&) = delete;

  // Screen, text and colour.
  void set_screen_mode(int mode) { screen_.set_screen_mode(mode); }
  void clear_screen() { screen_.clear_screen(); }
  void set_color(int fg) { screen_.set_color(fg); }
  void set_color(int fg, int bg) { screen_.set_color(fg, bg); }
  void locate(int row, int column) { screen_.locate(row, column); }
  void print_text(std::string_view text, bool line_end = true) { screen_.print_text(text, line_end); }
  void print_number(int value, bool line_end = true) { screen_.print_number(value, line_end); }
  void move_to_column(int n) { screen_.move_to_column(n); }
  // Runs one command line and waits for its end; its outcome is not told.
  // A program still running after the time limit (in real seconds) is ended.
  void run_command(std::string_view line);
  double child_time_limit_s() const { return child_time_limit_s_; }
  void set_child_time_limit_s(double seconds) { child_time_limit_s_ = seconds; }

  // Pictures and lines.
  void load_image_file(std::string_view name, Image& image);
  void capture_image(int x1, int y1, int x2, int y2, Image& image);
  void put_image(int x, int y, const Image& image, PutAction action = PutAction::Replace);
  void draw_line(int x1, int y1, int x2, int y2);

  // Keyboard, clock and random numbers.
  std::string read_key();
  // A keyboard read of what the queue already holds, without asking the host
  // for new keystrokes first: for a loop that catches up many counted polls
  // at once (a key that comes meanwhile is read at the next read_key).
  std::string read_key_queued();
  std::string wait_char();
  float seconds_since_midnight();
  float random_unit() { return random_.random_unit(); }
  void seed_random(float v) { random_.seed_random(v); }

  // Speaker.
  void play_tune(std::string_view music);
  void sound_tone(int hz, float ticks);

  // Pacing in real time where the game counted polls. All of them read the
  // keyboard and the clock through read_key and clock_ms, so a recording of
  // those replays them exactly.
  // A polling loop that does nothing until a key comes: waits for it and takes it.
  std::string wait_key();
  // Takes a key if one comes before deadline_ms; else the empty text.
  std::string read_key_until(double deadline_ms);
  // Lets time pass until t_ms (keys typed meanwhile are queued).
  void pause_until(double t_ms);
  // The host's clock in milliseconds.
  double clock_ms();

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  Keyboard& keyboard() { return keyboard_; }
  Random& random() { return random_; }
  Speaker& speaker() { return *speaker_; }
  Host& host() { return host_; }
  // Where the game writes, and where its child programs run.
  const std::filesystem::path& workdir() const { return files_.own(); }
  const GameFiles& files() const { return files_; }
  // Where a file of the game directory is read; the game names them in lower case.
  std::filesystem::path path(std::string_view name) const { return files_.find(name); }
  // Where a file the game writes goes: always the player's own directory.
  std::filesystem::path own_path(std::string_view name) const { return files_.own() / std::string(name); }
  void log(std::string_view fields) { host_.log(fields); }
  bool log_wanted() const { return host_.log_wanted(); }
  void moment(SessionMoment m) { host_.moment(m); }
  void set_tap(InputTap* tap) { tap_ = tap; }
  void set_source(InputSource* source) { source_ = source; }
  // Keyboard and clock reads made so far.
  std::uint64_t reads() const { return reads_; }
  std::uint64_t clock_reads() const { return clock_reads_; }
  // Every call of the host's poll and wait goes through these two, so that a
  // closed window is recorded and replayed at the same point.
  void host_poll();
  void host_wait(double deadline_ms, bool wake_on_key);

 private:
  Host& host_;
  GameFiles files_;
  Screen screen_;
  Keyboard keyboard_;
  Random random_;
  std::unique_ptr<Speaker> speaker_;
  InputTap* tap_ = nullptr;
  InputSource* source_ = nullptr;
  std::uint64_t reads_ = 0;
  std::uint64_t clock_reads_ = 0;
  double child_time_limit_s_ = 60;
};

// The bytes of a .grh file into an image, as load_image_file does with the
// file (Fatal("Bad file mode") for what is no picture of that buffer).
void load_image_bytes(std::string_view file, Image& image);

// A checksum of what the screen shows: mode, cells and pixels.
std::uint32_t screen_hash(const Screen& screen);

// Quotes a text as a JSON string, for log fields.
std::string json_string(std::string_view text);
// The text of a JSON string as json_string writes it, read from its opening
// quote to its closing one (what follows is left); nothing for what is no such string.
std::optional<std::string> json_string_value(std::string_view quoted);

}  // namespace vorn
