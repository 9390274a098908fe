#include "formats/replay.hpp"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "machine/fatal.hpp"
#include "machine/records.hpp"
#include "machine/whole_file.hpp"

namespace vorn {

namespace {

constexpr char kMagic[8] = {'V', 'O', 'R', 'N', 'R', 'E', 'C', '\x1a'};

// Event tags of the compressed stream. Tags 0x00 to 0x7f are a clock read
// that is that many whole milliseconds after the one before.
enum : unsigned char {
  kClockDelta = 0x80,  // zigzag varint of whole milliseconds
  kClockExact = 0x81,  // 8 bytes of the double
  kKey = 0x82,         // varint reads since the last key, length byte, text
  kTimeOfDay = 0x83,   // hours, minutes, seconds, hundredths
  kEnd = 0x84,         // kind byte, varint reads, varint clock reads
  kCheckpoint = 0x85,  // varint read number, 4 bytes of checksum
};

void put_varint(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

bool whole_ms(double v) { return std::isfinite(v) && std::floor(v) == v && std::fabs(v) < 9.0e15; }

class Cursor {
 public:
  explicit Cursor(std::string_view b) : b_(b) {}
  bool done() const { return p_ >= b_.size(); }
  std::size_t position() const { return p_; }
  bool byte(unsigned char& v) {
    if (p_ >= b_.size()) return false;
    v = static_cast<unsigned char>(b_[p_++]);
    return true;
  }
  bool bytes(std::size_t n, std::string& out) {
    if (b_.size() - p_ < n) return false;
    out.assign(b_.substr(p_, n));
    p_ += n;
    return true;
  }
  bool varint(std::uint64_t& v) {
    v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      unsigned char c;
      if (!byte(c)) return false;
      v |= std::uint64_t{c & 0x7fu} << shift;
      if (!(c & 0x80)) return true;
    }
    return false;
  }
  bool u32(std::uint32_t& v) {
    v = 0;
    for (int i = 0; i < 4; ++i) {
      unsigned char c;
      if (!byte(c)) return false;
      v |= std::uint32_t{c} << (8 * i);
    }
    return true;
  }

 private:
  std::string_view b_;
  std::size_t p_ = 0;
};

// The events' stream, inflated a piece at a time as the reader asks for more.
class Inflater {
 public:
  explicit Inflater(std::string_view in) {
    if (inflateInit(&z_) != Z_OK) throw RecordingError("the recording can't be read (out of memory)");
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z_.avail_in = static_cast<uInt>(std::min<std::size_t>(in.size(), UINT32_MAX));
  }
  ~Inflater() { inflateEnd(&z_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Appends the next piece to out; false once the stream has no more.
  bool more(std::string& out) {
    if (finished_) return false;
    char buf[4096];
    z_.next_out = reinterpret_cast<Bytef*>(buf);
    z_.avail_out = sizeof buf;
    const int rc = inflate(&z_, Z_NO_FLUSH);
    const std::size_t n = sizeof buf - z_.avail_out;
    out.append(buf, n);
    if (rc == Z_STREAM_END) {
      finished_ = true;
      complete_ = true;
    } else if (rc != Z_OK || (n == 0 && z_.avail_in == 0)) {
      finished_ = true;  // damaged, or cut short: what came before stands
    }
    return n > 0 || !finished_;
  }
  // The stream ended where it says it ends.
  bool complete() const { return complete_; }

 private:
  z_stream z_{};
  bool finished_ = false;
  bool complete_ = false;
};

// Why the last write failed, as the system says it ("No space left on device").
std::string write_error() { return errno ? std::strerror(errno) : "the write failed"; }

constexpr const char* kRestNotRecorded = "the rest of this session is not recorded";

// The longest event: a key's tag, a varint, its length and 255 bytes of text.
constexpr std::size_t kLongestEvent = 1 + 10 + 1 + 255;

// One event after its tag; false when it is cut short or unknown.
bool read_event(Cursor& e, unsigned char tag, double& clock, std::uint64_t& key_read, Recording& rec) {
  switch (tag) {
    case kClockDelta: {
      std::uint64_t z;
      if (!e.varint(z)) return false;
      const std::int64_t d = static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1);
      clock += static_cast<double>(d);
      rec.clocks.push_back(clock);
      return true;
    }
    case kClockExact: {
      std::string raw;
      if (!e.bytes(8, raw)) return false;
      std::memcpy(&clock, raw.data(), 8);
      rec.clocks.push_back(clock);
      return true;
    }
    case kKey: {
      std::uint64_t d;
      unsigned char len;
      std::string text;
      if (!e.varint(d) || !e.byte(len) || !e.bytes(len, text)) return false;
      key_read += d;
      rec.keys.push_back({key_read, std::move(text)});
      return true;
    }
    case kTimeOfDay: {
      unsigned char h, m, s, hs;
      if (!e.byte(h) || !e.byte(m) || !e.byte(s) || !e.byte(hs)) return false;
      rec.times_of_day.push_back({h, m, s, hs});
      return true;
    }
    case kEnd: {
      unsigned char kind;
      std::uint64_t reads, clocks;
      if (!e.byte(kind) || !e.varint(reads) || !e.varint(clocks) || kind < 1 || kind > 2) return false;
      rec.end = Recording::End{kind == 1 ? EndKind::Quit : EndKind::Stop, reads, clocks};
      return true;
    }
    case kCheckpoint: {
      std::uint64_t read;
      std::uint32_t h;
      if (!e.varint(read) || !e.u32(h)) return false;
      rec.checkpoints.emplace_back(read, h);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

Recording parse_recording(std::string_view bytes, const RecordingLimits& limits) {
  Cursor c(bytes);
  std::string magic;
  if (!c.bytes(sizeof kMagic, magic) || std::memcmp(magic.data(), kMagic, sizeof kMagic) != 0)
    throw RecordingError("not a vorn recording");
  unsigned char lo, hi;
  if (!c.byte(lo) || !c.byte(hi)) throw RecordingError("the recording's header is cut short");
  Recording rec;
  rec.version = static_cast<std::uint16_t>(lo | hi << 8);
  if (rec.version < kOldestRecordingVersion || rec.version > kRecordingVersion)
    throw RecordingError("this recording has format version " + std::to_string(rec.version) +
                         "; this vorn plays recordings of versions " + std::to_string(kOldestRecordingVersion) +
                         " to " + std::to_string(kRecordingVersion));
  std::size_t header = sizeof kMagic + 3;
  if (rec.version >= kRecordingStartFlags) {
    unsigned char flags;
    if (!c.byte(flags)) throw RecordingError("the recording's header is cut short");
    if (flags & ~kKnownStartFlags) throw RecordingError("the recording was made by a newer vorn (start flags " +
                                                        std::to_string(flags) + ")");
    rec.questions_skipped = (flags & kQuestionsSkipped) != 0;
    ++header;
    if (flags & kLanguageGiven) {
      if (!c.bytes(2, rec.language)) throw RecordingError("the recording's header is cut short");
      if (!std::all_of(rec.language.begin(), rec.language.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; }))
        throw RecordingError("the recording's language is no language's code");
      header += 2;
    }
  }
  unsigned char count;
  if (!c.byte(count)) throw RecordingError("the recording's header is cut short");
  for (int i = 0; i < count; ++i) {
    unsigned char len;
    RecordedFile f;
    std::uint32_t size;
    if (!c.byte(len) || !c.bytes(len, f.name) || !c.u32(size) || !c.bytes(size, f.data))
      throw RecordingError("the recording's header is cut short");
    // Only the record files: a recording must never put a program, a picture
    // or anything outside the game's directory in place.
    if (std::find(std::begin(kRecordedFiles), std::end(kRecordedFiles), f.name) == std::end(kRecordedFiles))
      throw RecordingError("the recording holds a file that is not one of the game's record files");
    header += 1 + len + 4 + size;
    rec.files.push_back(std::move(f));
  }

  // The events are decoded as they are inflated, so that memory holds what
  // they stand for and never more than a piece of the stream itself.
  Inflater z(bytes.substr(header));
  std::string events;
  std::size_t at = 0;
  bool more = true;
  double clock = 0;
  std::uint64_t key_read = 0;
  bool bad = false;
  std::size_t decoded = 0;
  for (;;) {
    if (more && events.size() - at < kLongestEvent) {
      events.erase(0, at);
      at = 0;
      more = z.more(events);
      continue;
    }
    if (at >= events.size()) break;
    if (++decoded > limits.most_events)
      throw RecordingError("the recording holds more than " + std::to_string(limits.most_events) +
                           " events, more than any session of the game");
    Cursor e(std::string_view(events).substr(at));
    unsigned char tag;
    e.byte(tag);
    if (tag < 0x80) {
      clock += tag;
      rec.clocks.push_back(clock);
    } else if (!read_event(e, tag, clock, key_read, rec)) {
      bad = true;
      break;
    }
    at += e.position();
  }
  rec.truncated = !z.complete() || bad;
  return rec;
}

Recording read_recording(const std::filesystem::path& file, const RecordingLimits& limits) {
  return parse_recording(read_recording_bytes(file, limits), limits);
}

std::string read_recording_bytes(const std::filesystem::path& file, const RecordingLimits& limits) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (ec || !fs::exists(status)) throw RecordingError("there is no such file");
  // Nothing that never ends (a pipe, a device) is read as one.
  if (!fs::is_regular_file(status)) throw RecordingError("it is no plain file (a pipe, a device or a directory)");
  std::ifstream in(file, std::ios::binary);
  if (!in) throw RecordingError(std::string("it can't be opened: ") + std::strerror(errno));
  std::string bytes(std::min<std::uintmax_t>(limits.most_file_bytes + 1, fs::file_size(file, ec)), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.size() > limits.most_file_bytes || in.peek() != std::char_traits<char>::eof())
    throw RecordingError("the recording is larger than " + std::to_string(limits.most_file_bytes >> 20) +
                         " MB, larger than any session of the game");
  return bytes;
}

struct SessionRecorder::Stream {
  z_stream z{};
};

SessionRecorder::SessionRecorder(const std::filesystem::path& file, const std::filesystem::path& workdir,
                                 const RecordingStart& start) {
  static_assert(kRecordingVersion >= kRecordingStartFlags, "a new recording's header has its start flags");
  std::string header(kMagic, sizeof kMagic);
  header += static_cast<char>(kRecordingVersion & 0xff);
  header += static_cast<char>(kRecordingVersion >> 8);
  const bool language_given = !start.language.empty();
  if (language_given && start.language.size() != 2) throw std::invalid_argument("a language's code has two letters");
  header += static_cast<char>((start.questions_skipped ? kQuestionsSkipped : 0) | (language_given ? kLanguageGiven : 0));
  if (language_given) header += start.language;
  std::vector<RecordedFile> files;
  for (const char* name : kRecordedFiles) {
    // A file the game cannot read is left out; the game will say so itself.
    try {
      bool longer = false;
      std::string data = read_game_file(workdir / name, kMostRecordBytes, longer);
      if (!longer) files.push_back({name, std::move(data)});
    } catch (const Fatal&) {
    }
  }
  header += static_cast<char>(files.size());
  for (const auto& f : files) {
    header += static_cast<char>(f.name.size());
    header += f.name;
    put_u32(header, static_cast<std::uint32_t>(f.data.size()));
    header += f.data;
  }
  path_ = file;
  const std::string not_recorded = "this session is not recorded";
  z_ = std::make_unique<Stream>();
  if (deflateInit(&z_->z, Z_BEST_COMPRESSION) != Z_OK) {
    z_.reset();
    stop(not_recorded, "out of memory");
    return;
  }
  errno = 0;
  file_ = std::fopen(file.c_str(), "wb");
  if (!file_) {
    stop(not_recorded, write_error());
    return;
  }
  if (std::fwrite(header.data(), 1, header.size(), file_) != header.size() || std::fflush(file_) != 0) {
    stop(not_recorded, write_error());
    // Part of a header is no recording at all.
    std::error_code ec;
    std::filesystem::remove(file, ec);
  }
}

SessionRecorder::~SessionRecorder() { close(); }

void SessionRecorder::close() {
  if (file_) {
    flush(Z_FINISH);
    if (file_) std::fclose(file_);
    file_ = nullptr;
  }
  if (z_) {
    deflateEnd(&z_->z);
    z_.reset();
  }
}

void SessionRecorder::stop(const std::string& message, const std::string& cause) {
  std::cerr << "vorn: " << message << " (" << path_.string() << ": " << cause << ")\n";
  // What reached the file is a prefix of the stream, which the reader plays
  // up to where it is cut; nothing more is added to it.
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (z_) {
    deflateEnd(&z_->z);
    z_.reset();
  }
  std::string().swap(pending_);
}

void SessionRecorder::flush(int mode) {
  if (!file_ || !z_) return;
  errno = 0;
  z_stream& z = z_->z;
  z.next_in = reinterpret_cast<Bytef*>(pending_.data());
  z.avail_in = static_cast<uInt>(pending_.size());
  unsigned char buf[16384];
  int rc;
  do {
    z.next_out = buf;
    z.avail_out = sizeof buf;
    rc = deflate(&z, mode);
    const std::size_t n = sizeof buf - z.avail_out;
    if (n && std::fwrite(buf, 1, n, file_) != n) return stop(kRestNotRecorded, write_error());
  } while (z.avail_out == 0 || (mode == Z_FINISH && rc == Z_OK));
  pending_.clear();
  if (std::fflush(file_) != 0) return stop(kRestNotRecorded, write_error());
  last_flush_clock_ = last_clock_;
}

void SessionRecorder::key_read(std::uint64_t read_number, const std::string& key_text) {
  if (!file_) return;
  pending_ += static_cast<char>(kKey);
  put_varint(pending_, read_number - last_key_read_);
  pending_ += static_cast<char>(key_text.size());
  pending_ += key_text;
  last_key_read_ = read_number;
  flush(Z_SYNC_FLUSH);
}

void SessionRecorder::clock_read(double ms) {
  if (!file_) return;
  const double d = ms - last_clock_;
  if (whole_ms(ms) && whole_ms(last_clock_) && d >= 0 && d < 0x80) {
    pending_ += static_cast<char>(static_cast<int>(d));
  } else if (whole_ms(ms) && whole_ms(last_clock_)) {
    const auto v = static_cast<std::int64_t>(d);
    pending_ += static_cast<char>(kClockDelta);
    put_varint(pending_, (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
  } else {
    pending_ += static_cast<char>(kClockExact);
    char raw[8];
    std::memcpy(raw, &ms, 8);
    pending_.append(raw, 8);
  }
  last_clock_ = ms;
  if (ms - last_flush_clock_ >= 1000 || pending_.size() > 4096) flush(Z_SYNC_FLUSH);
}

void SessionRecorder::time_of_day_read(const TimeOfDay& t) {
  if (!file_) return;
  pending_ += static_cast<char>(kTimeOfDay);
  for (int v : {t.hours, t.minutes, t.seconds, t.hundredths}) pending_ += static_cast<char>(v);
  flush(Z_SYNC_FLUSH);
}

void SessionRecorder::ended(EndKind kind, std::uint64_t reads, std::uint64_t clock_reads) {
  if (!file_) return;
  pending_ += static_cast<char>(kEnd);
  pending_ += static_cast<char>(kind == EndKind::Quit ? 1 : 2);
  put_varint(pending_, reads);
  put_varint(pending_, clock_reads);
  flush(Z_SYNC_FLUSH);
}

void SessionRecorder::checkpoint(std::uint64_t read_number, std::uint32_t screen_hash) {
  if (!file_) return;
  pending_ += static_cast<char>(kCheckpoint);
  put_varint(pending_, read_number);
  put_u32(pending_, screen_hash);
}

ReplaySource::ReplaySource(Recording recording, std::function<void(double)> on_clock)
    : rec_(std::move(recording)), on_clock_(std::move(on_clock)) {}

std::string ReplaySource::key_read(std::uint64_t n) {
  if (key_ < rec_.keys.size() && rec_.keys[key_].read == n) return rec_.keys[key_++].text;
  return {};
}

double ReplaySource::clock_read() {
  // Where the recording ends, the replay ends.
  if (clock_ >= rec_.clocks.size()) throw RunStopped{};
  last_clock_ = rec_.clocks[clock_++];
  if (on_clock_) on_clock_(last_clock_);
  return last_clock_;
}

std::optional<double> ReplaySource::next_clock() const {
  if (clock_ >= rec_.clocks.size()) return std::nullopt;
  return rec_.clocks[clock_];
}

TimeOfDay ReplaySource::time_of_day_read() {
  if (tod_ >= rec_.times_of_day.size()) throw RunStopped{};
  return rec_.times_of_day[tod_++];
}

EndKind ReplaySource::end_due(std::uint64_t reads, std::uint64_t clock_reads) {
  if (rec_.end && rec_.end->reads == reads && rec_.end->clock_reads == clock_reads) return rec_.end->kind;
  return EndKind::None;
}

void ReplaySource::checkpoint(std::uint64_t read_number, std::uint32_t screen_hash) {
  while (check_ < rec_.checkpoints.size() && rec_.checkpoints[check_].first < read_number) ++check_;
  if (check_ >= rec_.checkpoints.size() || rec_.checkpoints[check_].first != read_number) return;
  if (rec_.checkpoints[check_].second != screen_hash) {
    std::ostringstream m;
    m << "the replay no longer matches its recording: the screen differs at keyboard read " << read_number
      << " (" << last_clock_ / 1000.0 << " s into the session)";
    throw ReplayDiverged(m.str());
  }
  ++check_;
}

std::filesystem::path recordings_dir() {
  if (const char* s = std::getenv("XDG_STATE_HOME"); s && *s == '/') return std::filesystem::path(s) / "vorn";
  if (const char* h = std::getenv("HOME"); h && *h) return std::filesystem::path(h) / ".local" / "state" / "vorn";
  return {};
}

void restore_recorded_files(const Recording& recording, const std::filesystem::path& workdir) {
  for (const auto& f : recording.files) {
    std::error_code ec;
    const auto status = std::filesystem::status(workdir / f.name, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
      throw RecordingError((workdir / f.name).string() + " is not a plain file; the recording does not replace it");
    // A record file the replay could not put in place would make it play
    // another game than the one recorded.
    if (const auto failure = write_file_in_place(workdir / f.name, f.data)) throw RecordingError(failure->message);
  }
}

}  // namespace vorn
