// Recordings of sessions: what each keyboard read returned and every value
// read from the clock, so that a session plays again exactly. The format is
// described in docs/recordings.md.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "machine/pc.hpp"

namespace vorn {

// The versions of the recording format, each with what it changed. A new
// one goes before kRecordingVersionEnd; every older one must still play.
enum RecordingVersion : std::uint16_t {
  // Sessions that began with the start-up questions: no start flags.
  kRecordingFirst = 1,
  // A byte of start flags follows the version, so that a session may begin
  // without the questions (kQuestionsSkipped).
  kRecordingStartFlags = 2,
  // The slow processor class reads its lane step's key after the step's wait
  // rather than before it: a session of the slow class reads its keys at other
  // moments, so an older recording plays with the older lane step
  // (Recording::slow_key_before_wait).
  kRecordingKeyAfterLaneWait = 3,
  // Each flushed block of events ends with a CRC-32 of its bytes, so that a
  // damaged recording is told from one cut short: a replay plays the blocks
  // that check and stops with the damage at the first that does not.
  kRecordingBlockChecks = 4,
  // One past the newest.
  kRecordingVersionEnd,
};
// What this vorn writes, and the oldest it plays.
inline constexpr std::uint16_t kRecordingVersion = kRecordingVersionEnd - 1;
inline constexpr std::uint16_t kOldestRecordingVersion = kRecordingFirst;
// Start flag: the processor and sound questions were not asked; the stored answers were used.
inline constexpr std::uint8_t kQuestionsSkipped = 1;
// Start flag: the session was played in a language other than the original
// Italian, whose two-letter code follows the flags. A recording without it
// is Italian, whatever the player's setting when it plays again; a vorn
// older than the flag refuses such a recording as a newer vorn's.
inline constexpr std::uint8_t kLanguageGiven = 2;
inline constexpr std::uint8_t kKnownStartFlags = kQuestionsSkipped | kLanguageGiven;

// How a recorded session began.
struct RecordingStart {
  bool questions_skipped = false;
  // The language's code ("en"); empty for the original Italian.
  std::string language;
};

// The events of a recording as a stream: its compressed bytes read a piece
// at a time, from its file or from memory, and decoded as a replay asks for
// them, so that nothing a replay holds grows with the session's length.

// Where a recording's compressed events lie. Read by any number of streams.
class EventBytes {
 public:
  virtual ~EventBytes() = default;
  // Copies up to n bytes from offset into out; how many it copied, 0 at the
  // end. Throws RecordingError when they can no longer be read.
  virtual std::size_t read(std::uint64_t offset, char* out, std::size_t n) const = 0;
};

struct RecordedEvent {
  enum class Kind : std::uint8_t { Clock, Key, TimeOfDay, End, Checkpoint };
  Kind kind = Kind::Clock;
  double clock = 0;               // Clock: the value read
  std::uint64_t read = 0;         // Key, Checkpoint: the keyboard read; End: the reads
  std::uint64_t clock_reads = 0;  // End
  std::uint32_t screen_hash = 0;  // Checkpoint
  EndKind end_kind = EndKind::None;
  TimeOfDay time_of_day{};
  std::string text;  // Key
};

struct Recording;

// The longest stretch of a session's clock this vorn plays: a recording
// whose clock goes further is refused, and one reading that leaps further at
// once is damage, since no session makes it.
inline constexpr double kMostSessionMs = 24.0 * 60 * 60 * 1000;

// One pass over the events, from the first. What it holds is a piece of the
// inflated stream and, where blocks are checked, the block being checked:
// never more, whatever the events say.
class EventStream {
 public:
  // At most `most_events` events are told, however many the bytes hold.
  // Where the recording's blocks are checked, only the events of blocks
  // whose check holds are told (a block cut short by the file's end is not).
  EventStream(const Recording& recording, std::uint64_t most_events);
  ~EventStream();
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  // The next event; false at the end of the stream, where it is cut short
  // (complete() false), or where it is damaged (damage() says why).
  bool next(RecordedEvent& event);
  // The stream ended where it says it ends, with every event whole.
  bool complete() const { return complete_; }
  // Why the events stop before their end, when they are damaged; empty else.
  const std::string& damage() const { return damage_; }
  // The clock's value at the last clock read told.
  double clock() const { return clock_; }

 private:
  enum class Parse { Whole, Short, Bad };
  static Parse parse(std::string_view bytes, std::size_t& length, double& clock, std::uint64_t& key_read,
                     RecordedEvent& out);
  static Parse walk(std::string_view bytes, std::size_t& length);
  // Inflates the next piece onto events_; false once nothing more comes.
  bool more();
  // Makes room and inflates a piece more; false once nothing more comes.
  bool refill();
  // Checks the next block, making its events tellable; false where none is left.
  bool check_block();
  // The stream has nothing more: whole, cut short or damaged.
  bool finish();
  bool damaged(std::string why);

  std::shared_ptr<const EventBytes> bytes_;
  std::uint64_t most_events_, told_ = 0;
  bool blocks_checked_;
  // What the next block's check starts from: the header's own check for the first.
  std::uint32_t check_seed_;
  // How much of the compressed stream had been inflated when the last block checked.
  std::uint64_t checked_input_ = 0;
  struct Inflater;
  std::unique_ptr<Inflater> z_;
  std::string events_;
  // The next event to tell; the end of the bytes whose block checked; the
  // start of the block being checked, and how far it has been read.
  std::size_t at_ = 0, checked_end_ = 0, block_start_ = 0, scanned_ = 0;
  bool stopped_ = false, complete_ = false;
  std::string damage_;
  double clock_ = 0;
  std::uint64_t key_read_ = 0;
};

// The record files a recording keeps as they were when the session began.
inline constexpr const char* kRecordedFiles[] = {"score.max", "proce.tip", "sound.cop"};

struct RecordedFile {
  std::string name;
  std::string data;
};

struct Recording {
  std::uint16_t version = kRecordingVersion;
  bool questions_skipped = false;
  // The session's language by its code; empty for the original Italian.
  std::string language;
  std::vector<RecordedFile> files;
  // The CRC-32 of the header's bytes, where the first block's check begins.
  std::uint32_t header_check = 0;
  struct Key {
    std::uint64_t read;
    std::string text;
  };
  struct End {
    EndKind kind;
    std::uint64_t reads, clock_reads;
  };
  std::optional<End> end;
  // The file stopped short (a crash while recording): it plays up to there.
  bool truncated = false;
  // The events are damaged after the first `event_count`: the replay plays
  // up to there (the clock at `at_ms`) and then stops, saying so.
  struct Damage {
    double at_ms;
    std::string why;
  };
  std::optional<Damage> damage;
  // The compressed events, read as a replay plays them (from the file, which
  // stays open while the recording is kept), and how many whole ones they are.
  std::shared_ptr<const EventBytes> events;
  std::uint64_t event_count = 0;
  // The session's clock at its last reading: how long it lasted.
  double last_clock_ms = 0;

  // Made by a vorn whose slow class read the key before the lane step's wait.
  bool slow_key_before_wait() const { return version < kRecordingKeyAfterLaneWait; }
  bool blocks_checked() const { return version >= kRecordingBlockChecks; }
};

// How a replay that reaches a recording's damage says so.
std::string damage_message(const Recording::Damage& damage);

// A recording's events all at once, for a look into a short one (the tests);
// a replay reads them as it goes instead.
struct RecordedEvents {
  std::vector<Recording::Key> keys;
  std::vector<double> clocks;
  std::vector<TimeOfDay> times_of_day;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> checkpoints;
};
RecordedEvents read_events(const Recording& recording);

// Not a recording, or one this vorn can't play.
struct RecordingError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The replay no longer matches its recording.
struct ReplayDiverged : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The replay reached the damage in its recording: it stops as one that no
// longer matches does, since what follows is not the session.
struct RecordingDamaged : ReplayDiverged {
  using ReplayDiverged::ReplayDiverged;
};

// What a recording may hold: far more than any session of the game, so that
// a damaged or hostile file is refused before it fills the memory.
struct RecordingLimits {
  // About nine hours of play, at 15,000 clock and key reads a minute.
  std::size_t most_events = std::size_t{1} << 23;
  std::size_t most_file_bytes = std::size_t{64} << 20;
  double most_span_ms = kMostSessionMs;
};

// Throws RecordingError for what is no recording this vorn can play, or one
// beyond the limits.
Recording parse_recording(std::string_view bytes, const RecordingLimits& limits = {});
Recording read_recording(const std::filesystem::path& file, const RecordingLimits& limits = {});
// A recording file's bytes, unchecked but for its size; throws RecordingError.
std::string read_recording_bytes(const std::filesystem::path& file, const RecordingLimits& limits = {});

// Writes a recording as the session plays; a crash keeps everything up to
// the last key and at most a second of clock after it. A recording that can't
// be written says so once on standard error and the game goes on; one whose
// write fails later (a full disk, a file-size limit) stops there, holding
// nothing more, and what it wrote plays up to where it stopped.
class SessionRecorder : public InputTap {
 public:
  SessionRecorder(const std::filesystem::path& file, const std::filesystem::path& workdir,
                  const RecordingStart& start = {});
  ~SessionRecorder() override;
  SessionRecorder(const SessionRecorder&) = delete;
  SessionRecorder& operator=(const SessionRecorder&) = delete;

  bool ok() const { return file_ != nullptr; }
  // Ends the stream; the destructor does it too.
  void close();

  void key_read(std::uint64_t read_number, const std::string& key_text) override;
  void clock_read(double ms) override;
  void time_of_day_read(const TimeOfDay& t) override;
  void ended(EndKind kind, std::uint64_t reads, std::uint64_t clock_reads) override;
  void checkpoint(std::uint64_t read_number, std::uint32_t screen_hash) override;

 private:
  void flush(int mode);
  // Nothing more is written or kept; the message says why, naming the file.
  void stop(const std::string& message, const std::string& cause);

  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  struct Stream;
  std::unique_ptr<Stream> z_;
  std::string pending_;
  double last_clock_ = 0;
  double last_flush_clock_ = 0;
  std::uint64_t last_key_read_ = 0;
  // What the next block's check starts from: the header's check for the first.
  std::uint32_t check_seed_ = 0;
};

// Plays a recording back in place of the keyboard and the clock, reading its
// events as the game asks for them.
class ReplaySource : public InputSource {
 public:
  // on_clock is told every clock value handed out (the headless machine
  // follows it with its virtual time). Answering false uses the recording up
  // there, before the game is given the value: the replay ends as where its
  // recording ends (the theatre ends a run so, to begin another).
  using ClockListener = std::function<bool(double ms)>;
  explicit ReplaySource(Recording recording, ClockListener on_clock = {});

  std::string key_read(std::uint64_t n) override;
  double clock_read() override;
  TimeOfDay time_of_day_read() override;
  EndKind end_due(std::uint64_t reads, std::uint64_t clock_reads) override;
  void checkpoint(std::uint64_t read_number, std::uint32_t screen_hash) override;

  const Recording& recording() const { return rec_; }
  // The next clock value, if any (the window paces a replay by it).
  std::optional<double> next_clock();

 private:
  // Reads the events other than clocks up to the next one; false at the end.
  bool read_other();
  // The recording is used up: the replay ends, or stops at its damage.
  [[noreturn]] void used_up() const;

  Recording rec_;
  ClockListener on_clock_;
  // on_clock said to go no further.
  bool ended_here_ = false;
  // Two passes over the one stream: the clock values, by far the most, one
  // at a time; and the rest, which the game asks for at other paces, each
  // kind waiting in its queue until it is asked for. In a replay that keeps
  // to its recording nothing waits there long; one where more than
  // kMostWaiting wait no longer matches it, whatever the recording claims.
  EventStream clocks_, others_;
  std::optional<double> next_clock_;
  std::deque<Recording::Key> keys_;
  std::deque<TimeOfDay> times_of_day_;
  std::deque<std::pair<std::uint64_t, std::uint32_t>> checkpoints_;
  double last_clock_ = 0;
  static constexpr std::size_t kMostWaiting = 4096;
};

// The player's state directory for recordings: $XDG_STATE_HOME/vorn, by
// default ~/.local/state/vorn. Empty when neither variable is set.
std::filesystem::path recordings_dir();

// Puts the recording's record files into a working directory.
void restore_recorded_files(const Recording& recording, const std::filesystem::path& workdir);

}  // namespace vorn
