#include "formats/replay.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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
#include "machine/number_text.hpp"
#include "machine/records.hpp"
#include "machine/whole_file.hpp"

namespace vorn {

namespace {

// Spelled as single characters so that no closing zero is added: sizeof kMagic is exactly the
// eight bytes written and compared.
constexpr char kMagic[8] = {'V', 'O', 'R', 'N', 'R', 'E', 'C', '\x1a'};

// Event tags of the compressed stream. Tags 0x00 to 0x7f are a clock read
// that is that many whole milliseconds after the one before.
enum EventTag : unsigned char {
  kClockDelta = 0x80,  // zigzag varint of whole milliseconds
  kClockExact = 0x81,  // 8 bytes of the double
  kKey = 0x82,         // varint reads since the last key, length byte, text
  kTimeOfDay = 0x83,   // hours, minutes, seconds, hundredths
  kEnd = 0x84,         // kind byte, varint reads, varint clock reads
  kCheckpoint = 0x85,  // varint read number, 4 bytes of checksum
  kBlockCheck = 0x86,  // 4 bytes: the CRC-32 of the block's events before it
};

// Seven bits a byte, lowest first, with the top bit set on all but the last. 300 becomes 0xAC
// 0x02: the low seven bits 0x2C with the top bit, then 2.
void put_varint(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

// The lowest byte goes first whatever the machine's own order, as both u32 readers expect.
void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// True when a reading can be stored as a whole-number step. The bound lies below 2^53, up to which
// a double holds every whole number exactly, and the difference of two such values fits an int64.
// NaN and infinity fail and go out as raw bytes.
bool whole_ms(double v) { return std::isfinite(v) && std::floor(v) == v && std::fabs(v) < 9.0e15; }

// Owns its copy of the bytes, so the recording outlives the text it was parsed from. A read at or
// past the end gives 0, which the inflater takes as the end of input.
class BytesInMemory : public EventBytes {
 public:
  explicit BytesInMemory(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t read(std::uint64_t offset, char* out, std::size_t n) const override {
    if (offset >= bytes_.size()) return 0;
    n = std::min<std::size_t>(n, bytes_.size() - offset);
    std::memcpy(out, bytes_.data() + offset, n);
    return n;
  }

 private:
  std::string bytes_;
};

// The file's bytes from begin to end, where it ended when it was opened: a
// session that is still being recorded plays up to there.
class BytesOfFile : public EventBytes {
 public:
  // Takes over fd, which the destructor closes. An end before begin is raised to begin, so that
  // end_ - begin_ can't wrap.
  BytesOfFile(std::filesystem::path file, int fd, std::uint64_t begin, std::uint64_t end)
      : file_(std::move(file)), fd_(fd), begin_(begin), end_(std::max(begin, end)) {}
  ~BytesOfFile() override { ::close(fd_); }
  // A copy would close the same descriptor a second time.
  BytesOfFile(const BytesOfFile&) = delete;
  BytesOfFile& operator=(const BytesOfFile&) = delete;

  // Offsets count from the end of the header, not from the start of the file. May return fewer
  // bytes than asked; 0 means the end fixed at opening, even if the file has grown since.
  std::size_t read(std::uint64_t offset, char* out, std::size_t n) const override {
    if (offset >= end_ - begin_) return 0;
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, end_ - begin_ - offset));
    for (;;) {
      const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(begin_ + offset));
      // What was read whole when the file was opened must be there still: a
      // replay that ended early here would pass for one that played to its end.
      if (got > 0) return static_cast<std::size_t>(got);
      if (got == 0) throw RecordingError(file_.string() + " grew shorter while it played");
      // A signal that interrupts the call only leads to another try.
      if (errno != EINTR)
        throw RecordingError(file_.string() + " can no longer be read: " + std::strerror(errno));
    }
  }

 private:
  std::filesystem::path file_;
  int fd_;
  std::uint64_t begin_, end_;
};

class Cursor {
 public:
  explicit Cursor(std::string_view b) : b_(b) {}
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
    overlong_ = true;  // no varint of 64 bits runs on
    return false;
  }
  // A varint ran on past any number: what failed is no event, not a short one.
  bool overlong() const { return overlong_; }
  bool u32(std::uint32_t& v) {
    v = 0;
    for (int i = 0; i < 4; ++i) {
      unsigned char c;
      if (!byte(c)) return false;
      v |= std::uint32_t{c} << (8 * i);
    }
    return true;
  }
  bool skip(std::size_t n) {
    if (b_.size() - p_ < n) return false;
    p_ += n;
    return true;
  }

 private:
  std::string_view b_;
  std::size_t p_ = 0;
  bool overlong_ = false;
};

// The longest event: a key's tag, a varint, its length and 255 bytes of text.
constexpr std::size_t kLongestEvent = 1 + 10 + 1 + 255;
// A block's check: its tag and the CRC-32 of the block's bytes before it.
constexpr std::size_t kBlockCheckBytes = 1 + 4;
// The recorder flushes a block at every key and past 4 KB; a block of more
// than this has lost its check.
constexpr std::size_t kMostBlockBytes = 64 * 1024;
// A block compresses to a few kilobytes; a file cut inside its last block
// ends fewer than this after the last check that holds. More than that with
// no check is damage that inflates to something, not a cut.
constexpr std::uint64_t kMostCutBlockBytes = 16 * 1024;

}  // namespace

// One event from the start of `bytes`; its length in `length`.
EventStream::Parse EventStream::parse(std::string_view bytes, std::size_t& length, double& clock,
                                      std::uint64_t& key_read, RecordedEvent& out) {
  Cursor e(bytes);
  unsigned char tag;
  if (!e.byte(tag)) return Parse::Short;
  const auto whole = [&] {
    length = e.position();
    return Parse::Whole;
  };
  if (tag < 0x80) {
    clock += tag;
    out.kind = RecordedEvent::Kind::Clock;
    out.clock = clock;
    return whole();
  }
  switch (tag) {
    case kClockDelta: {
      std::uint64_t z;
      if (!e.varint(z)) return e.overlong() ? Parse::Bad : Parse::Short;
      const std::int64_t d = static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1);
      clock += static_cast<double>(d);
      out.kind = RecordedEvent::Kind::Clock;
      out.clock = clock;
      return whole();
    }
    case kClockExact: {
      std::string raw;
      if (!e.bytes(8, raw)) return Parse::Short;
      std::memcpy(&clock, raw.data(), 8);
      out.kind = RecordedEvent::Kind::Clock;
      out.clock = clock;
      return whole();
    }
    case kKey: {
      std::uint64_t d;
      unsigned char len;
      if (!e.varint(d)) return e.overlong() ? Parse::Bad : Parse::Short;
      if (!e.byte(len) || !e.bytes(len, out.text)) return Parse::Short;
      key_read += d;
      out.kind = RecordedEvent::Kind::Key;
      out.read = key_read;
      return whole();
    }
    case kTimeOfDay: {
      unsigned char h, m, s, hs;
      if (!e.byte(h) || !e.byte(m) || !e.byte(s) || !e.byte(hs)) return Parse::Short;
      out.kind = RecordedEvent::Kind::TimeOfDay;
      out.time_of_day = {h, m, s, hs};
      return whole();
    }
    case kEnd: {
      unsigned char kind;
      std::uint64_t reads, clocks;
      if (!e.byte(kind)) return Parse::Short;
      if (kind < 1 || kind > 2) return Parse::Bad;
      if (!e.varint(reads) || !e.varint(clocks)) return e.overlong() ? Parse::Bad : Parse::Short;
      out.kind = RecordedEvent::Kind::End;
      out.end_kind = kind == 1 ? EndKind::Quit : EndKind::Stop;
      out.read = reads;
      out.clock_reads = clocks;
      return whole();
    }
    case kCheckpoint: {
      std::uint64_t read;
      std::uint32_t h;
      if (!e.varint(read)) return e.overlong() ? Parse::Bad : Parse::Short;
      if (!e.u32(h)) return Parse::Short;
      out.kind = RecordedEvent::Kind::Checkpoint;
      out.read = read;
      out.screen_hash = h;
      return whole();
    }
    default:
      return Parse::Bad;
  }
}

// The length of the event at the start of `bytes`, as parse() would read it,
// without decoding it.
EventStream::Parse EventStream::walk(std::string_view bytes, std::size_t& length) {
  Cursor e(bytes);
  unsigned char tag;
  if (!e.byte(tag)) return Parse::Short;
  const auto varint = [&e] {
    std::uint64_t v;
    return e.varint(v) ? Parse::Whole : e.overlong() ? Parse::Bad : Parse::Short;
  };
  const auto skip = [&e](std::size_t n) {
    return e.skip(n) ? Parse::Whole : Parse::Short;
  };
  Parse p = Parse::Whole;
  if (tag < 0x80) {
  } else if (tag == kClockDelta) {
    p = varint();
  } else if (tag == kClockExact) {
    p = skip(8);
  } else if (tag == kKey) {
    unsigned char len = 0;
    p = varint();
    if (p == Parse::Whole) p = e.byte(len) ? skip(len) : Parse::Short;
  } else if (tag == kTimeOfDay) {
    p = skip(4);
  } else if (tag == kEnd) {
    unsigned char kind = 0;
    if (!e.byte(kind)) return Parse::Short;
    if (kind < 1 || kind > 2) return Parse::Bad;
    p = varint();
    if (p == Parse::Whole) p = varint();
  } else if (tag == kCheckpoint) {
    p = varint();
    if (p == Parse::Whole) p = skip(4);
  } else {
    return Parse::Bad;
  }
  length = e.position();
  return p;
}

namespace {

// The header's bytes, from memory or from the file, in order, and the
// CRC-32 of those read so far (the first block's check covers them too).
class HeaderInput {
 public:
  virtual ~HeaderInput() = default;
  // Where the next byte lies.
  virtual std::uint64_t position() const = 0;

  // The next n bytes into out; false when fewer are left.
  bool bytes(std::size_t n, std::string& out) {
    if (!read_bytes(n, out)) return false;
    check_ = static_cast<std::uint32_t>(crc32(check_, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size())));
    return true;
  }
  bool byte(unsigned char& v) {
    std::string b;
    if (!bytes(1, b)) return false;
    v = static_cast<unsigned char>(b[0]);
    return true;
  }
  bool u32(std::uint32_t& v) {
    std::string b;
    if (!bytes(4, b)) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<unsigned char>(b[std::size_t(i)])} << (8 * i);
    return true;
  }
  std::uint32_t check() const { return check_; }

 private:
  virtual bool read_bytes(std::size_t n, std::string& out) = 0;
  std::uint32_t check_ = 0;
};

class HeaderInMemory : public HeaderInput {
 public:
  explicit HeaderInMemory(std::string_view b) : b_(b) {}
  std::uint64_t position() const override { return p_; }

 private:
  bool read_bytes(std::size_t n, std::string& out) override {
    if (b_.size() - p_ < n) return false;
    out.assign(b_.substr(p_, n));
    p_ += n;
    return true;
  }

  std::string_view b_;
  std::size_t p_ = 0;
};

class HeaderOfFile : public HeaderInput {
 public:
  HeaderOfFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  std::uint64_t position() const override { return p_; }

 private:
  bool read_bytes(std::size_t n, std::string& out) override {
    // A length the file cannot hold is refused before anything is made for it.
    if (size_ - p_ < n) return false;
    out.resize(n);
    std::size_t got = 0;
    while (got < n) {
      const ssize_t r = ::pread(fd_, out.data() + got, n - got, static_cast<off_t>(p_ + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      got += static_cast<std::size_t>(r);
    }
    p_ += n;
    return true;
  }

  int fd_;
  std::uint64_t size_, p_ = 0;
};

// Why the last write failed, as the system says it ("No space left on device").
std::string write_error() { return errno ? std::strerror(errno) : "the write failed"; }

constexpr const char* kRestNotRecorded = "the rest of this session is not recorded";

// The header: the version, the start flags and the record files.
void read_header(HeaderInput& c, Recording& rec) {
  std::string magic;
  if (!c.bytes(sizeof kMagic, magic) || std::memcmp(magic.data(), kMagic, sizeof kMagic) != 0)
    throw RecordingError("not a vorn recording");
  unsigned char lo, hi;
  if (!c.byte(lo) || !c.byte(hi)) throw RecordingError("the recording's header is cut short");
  rec.version = static_cast<std::uint16_t>(lo | hi << 8);
  if (rec.version < kOldestRecordingVersion || rec.version > kRecordingVersion)
    throw RecordingError("this recording has format version " + std::to_string(rec.version) +
                         "; this vorn plays recordings of versions " + std::to_string(kOldestRecordingVersion) +
                         " to " + std::to_string(kRecordingVersion));
  if (rec.version >= kRecordingStartFlags) {
    unsigned char flags;
    if (!c.byte(flags)) throw RecordingError("the recording's header is cut short");
    if (flags & ~kKnownStartFlags) throw RecordingError("the recording was made by a newer vorn (start flags " +
                                                        std::to_string(flags) + ")");
    rec.questions_skipped = (flags & kQuestionsSkipped) != 0;
    if (flags & kLanguageGiven) {
      if (!c.bytes(2, rec.language)) throw RecordingError("the recording's header is cut short");
      if (!std::all_of(rec.language.begin(), rec.language.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; }))
        throw RecordingError("the recording's language is no language's code");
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
    rec.files.push_back(std::move(f));
  }
  rec.header_check = c.check();
}

// A game reads the clock and the keyboard about 15,000 times a minute.
constexpr double kEventsAnHourOfPlay = 15000 * 60;

// Reads the events through once without keeping them: how many there are,
// the session's last clock reading, how it ended, whether the stream is
// whole and where it is damaged; refuses more events than the limit, or a
// session longer than it.
void survey_events(Recording& rec, const RecordingLimits& limits) {
  const std::uint64_t most = limits.most_events;
  EventStream events(rec, most == UINT64_MAX ? most : most + 1);
  RecordedEvent e;
  while (events.next(e)) {
    if (++rec.event_count > limits.most_events)
      throw RecordingError("the recording holds more than " + std::to_string(limits.most_events) + " events (about " +
                           shortest_text(std::round(double(limits.most_events) / kEventsAnHourOfPlay * 10) / 10) +
                           " hours of play), the most this vorn replays");
    if (e.kind == RecordedEvent::Kind::End) rec.end = Recording::End{e.end_kind, e.read, e.clock_reads};
    if (e.kind == RecordedEvent::Kind::Clock) {
      if (e.clock > limits.most_span_ms)
        throw RecordingError("the session lasts more than " + shortest_text(limits.most_span_ms / 3600000) +
                             " hours, longer than this vorn replays");
      rec.last_clock_ms = e.clock;
    }
  }
  if (!events.damage().empty())
    rec.damage = Recording::Damage{rec.last_clock_ms, events.damage()};
  else
    rec.truncated = !events.complete();
}

}  // namespace

std::string damage_message(const Recording::Damage& damage) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", damage.at_ms / 1000);
  return std::string("the recording is damaged at ") + seconds + " s (" + damage.why + "); what follows is not the session";
}

// The compressed bytes inflated a piece at a time, read from the bytes a
// piece at a time as inflating asks for them.
struct EventStream::Inflater {
  z_stream z{};
  char in[16384];
  std::uint64_t offset = 0;
  bool input_done = false, finished = false, stream_end = false, broken = false;
  // How much of the compressed stream has been inflated.
  std::uint64_t consumed() const { return offset - z.avail_in; }
};

EventStream::EventStream(const Recording& recording, std::uint64_t most_events)
    : bytes_(recording.events),
      most_events_(most_events),
      blocks_checked_(recording.blocks_checked()),
      check_seed_(recording.header_check),
      z_(std::make_unique<Inflater>()) {
  if (inflateInit(&z_->z) != Z_OK) throw RecordingError("the recording can't be read (out of memory)");
  if (!bytes_) z_->input_done = true;
}

EventStream::~EventStream() { inflateEnd(&z_->z); }

bool EventStream::more() {
  Inflater& z = *z_;
  if (z.finished) return false;
  if (z.z.avail_in == 0 && !z.input_done) {
    const std::size_t n = bytes_->read(z.offset, z.in, sizeof z.in);
    z.offset += n;
    if (n == 0) z.input_done = true;
    z.z.next_in = reinterpret_cast<Bytef*>(z.in);
    z.z.avail_in = static_cast<uInt>(n);
  }
  char buf[4096];
  z.z.next_out = reinterpret_cast<Bytef*>(buf);
  z.z.avail_out = sizeof buf;
  const int rc = inflate(&z.z, Z_NO_FLUSH);
  const std::size_t n = sizeof buf - z.z.avail_out;
  events_.append(buf, n);
  if (rc == Z_MEM_ERROR) throw RecordingError("the recording can't be read (out of memory)");
  if (rc == Z_STREAM_END) {
    z.finished = true;
    z.stream_end = true;
  } else if (rc == Z_OK || rc == Z_BUF_ERROR) {
    // Only more input was wanted; with none left the file is cut short.
    if (n == 0 && z.z.avail_in == 0 && z.input_done) z.finished = true;
  } else {
    z.finished = true;  // what came before the damage stands
    z.broken = true;
  }
  return n > 0 || !z.finished;
}

bool EventStream::refill() {
  // What has been told goes; the block being checked, which starts where
  // the telling stands, stays whole.
  events_.erase(0, at_);
  if (blocks_checked_) {
    checked_end_ -= at_;
    block_start_ -= at_;
    scanned_ -= at_;
  }
  at_ = 0;
  return more();
}

bool EventStream::damaged(std::string why) {
  stopped_ = true;
  complete_ = false;
  damage_ = std::move(why);
  return false;
}

bool EventStream::finish() {
  stopped_ = true;
  const std::size_t left = (blocks_checked_ ? block_start_ : at_);
  if (z_->broken) return damaged("its compressed events do not inflate");
  // A stream that ends whole but for its last events, or its last block's
  // check, was not cut: something in it is wrong.
  if (z_->stream_end && left < events_.size())
    return damaged(blocks_checked_ ? "its last block has no check" : "its last event is cut short");
  if (blocks_checked_ && !z_->stream_end && z_->consumed() - checked_input_ > kMostCutBlockBytes)
    return damaged("its events run on past the last block that checks");
  complete_ = z_->stream_end;
  return false;
}

bool EventStream::check_block() {
  for (;;) {
    if (scanned_ - block_start_ > kMostBlockBytes) return damaged("a block of its events has no check");
    const std::string_view rest = std::string_view(events_).substr(scanned_);
    if (!rest.empty() && static_cast<unsigned char>(rest[0]) == kBlockCheck) {
      if (rest.size() < kBlockCheckBytes) {
        if (!refill()) return finish();
        continue;
      }
      std::uint32_t check = 0;
      for (int i = 0; i < 4; ++i) check |= std::uint32_t{static_cast<unsigned char>(rest[std::size_t(1 + i)])} << (8 * i);
      const auto* block = reinterpret_cast<const Bytef*>(events_.data() + block_start_);
      if (check != crc32(check_seed_, block, static_cast<uInt>(scanned_ - block_start_)))
        return damaged("a block of its events does not match its check");
      check_seed_ = 0;
      checked_input_ = z_->consumed();
      scanned_ += kBlockCheckBytes;
      checked_end_ = block_start_ = scanned_;
      return true;
    }
    // The events of the block are only walked here; they are told once it
    // checks. Most are a clock's one byte.
    std::size_t ones = 0;
    while (ones < rest.size() && static_cast<unsigned char>(rest[ones]) < 0x80) ++ones;
    if (ones > 0) {
      scanned_ += ones;
      continue;
    }
    std::size_t length = 0;
    switch (walk(rest, length)) {
      case Parse::Whole:
        scanned_ += length;
        break;
      case Parse::Short:
        if (!refill()) return finish();
        break;
      case Parse::Bad:
        return damaged("it holds what is no event");
    }
  }
}

bool EventStream::next(RecordedEvent& event) {
  while (!stopped_ && told_ < most_events_) {
    const std::size_t end = blocks_checked_ ? checked_end_ : events_.size();
    if (at_ == end || (!blocks_checked_ && end - at_ < kLongestEvent && !z_->finished)) {
      // Nothing whole left to tell here: the next block (which says itself
      // why there is none), or more of the stream.
      if (blocks_checked_) {
        if (!check_block()) return false;
      } else if (!refill() && at_ == events_.size()) {
        return finish();
      }
      continue;
    }
    if (blocks_checked_ && static_cast<unsigned char>(events_[at_]) == kBlockCheck) {
      at_ += kBlockCheckBytes;
      continue;
    }
    const double before = clock_;
    std::size_t length = 0;
    const Parse p = parse(std::string_view(events_).substr(at_, end - at_), length, clock_, key_read_, event);
    if (p == Parse::Short) return finish();  // cut short at the end of the stream
    if (p == Parse::Bad) return damaged("it holds what is no event");
    if (event.kind == RecordedEvent::Kind::Clock) {
      // A clock that cannot be: not a number, running backwards, or leaping
      // further than any session lasts.
      if (!std::isfinite(clock_) || clock_ < before || clock_ - before > kMostSessionMs) {
        clock_ = before;
        return damaged(std::isfinite(event.clock) && event.clock < before ? "its clock runs backwards"
                                                                           : "its clock reads what no clock reads");
      }
    }
    at_ += length;
    ++told_;
    return true;
  }
  return false;
}

Recording parse_recording(std::string_view bytes, const RecordingLimits& limits) {
  HeaderInMemory c(bytes);
  Recording rec;
  read_header(c, rec);
  rec.events = std::make_shared<BytesInMemory>(std::string(bytes.substr(c.position())));
  survey_events(rec, limits);
  return rec;
}

Recording read_recording(const std::filesystem::path& file, const RecordingLimits& limits) {
  // Nothing that never ends (a pipe, a device) is opened as one; and what is
  // opened is looked at again, in case it was replaced meanwhile.
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(file, ec);
  if (ec || !std::filesystem::exists(status)) throw RecordingError("there is no such file");
  if (!std::filesystem::is_regular_file(status))
    throw RecordingError("it is no plain file (a pipe, a device or a directory)");
  // O_NONBLOCK keeps the open from waiting for a writer if a pipe has taken the file's place since
  // the check above.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) throw RecordingError("there is no such file");
    throw RecordingError(std::string("it can't be opened: ") + std::strerror(errno));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw RecordingError("it is no plain file (a pipe, a device or a directory)");
  }
  // The size is fixed here: it bounds the header and the events, so what a running recorder adds
  // later is not played.
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > limits.most_file_bytes) {
    ::close(fd);
    throw RecordingError("the recording is larger than " + std::to_string(limits.most_file_bytes >> 20) +
                         " MB, larger than any session of the game");
  }
  Recording rec;
  std::uint64_t header_end = 0;
  try {
    HeaderOfFile c(fd, size);
    read_header(c, rec);
    header_end = c.position();
  } catch (...) {
    ::close(fd);
    throw;
  }
  // From here the descriptor belongs to the shared BytesOfFile and is closed when its last user
  // lets go, also when the survey throws.
  rec.events = std::make_shared<BytesOfFile>(file, fd, header_end, size);
  survey_events(rec, limits);
  return rec;
}

RecordedEvents read_events(const Recording& recording) {
  RecordedEvents out;
  EventStream events(recording, recording.event_count);
  RecordedEvent e;
  while (events.next(e)) {
    switch (e.kind) {
      case RecordedEvent::Kind::Clock: out.clocks.push_back(e.clock); break;
      case RecordedEvent::Kind::Key: out.keys.push_back({e.read, std::move(e.text)}); break;
      case RecordedEvent::Kind::TimeOfDay: out.times_of_day.push_back(e.time_of_day); break;
      case RecordedEvent::Kind::Checkpoint: out.checkpoints.emplace_back(e.read, e.screen_hash); break;
      case RecordedEvent::Kind::End: break;
    }
  }
  return out;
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
  // Asks for at most one byte over the limit, which is enough to tell that a file is too large:
  // with a limit of 100, a file of 300 bytes yields 101 and is refused.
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
  // The first block's check covers the header too.
  check_seed_ = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(header.data()), static_cast<uInt>(header.size())));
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

// Finishing the stream needs both zlib and the file, so it comes before either is released.
// flush() may itself stop the recording and close the file, hence the second check. Calling
// close() again does nothing.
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
  // Swapping with an empty string also gives the memory back, which clear() need not do.
  std::string().swap(pending_);
}

void SessionRecorder::flush(int mode) {
  if (!file_ || !z_) return;
  // Each block ends with the check of its events: a reader tells a block
  // damaged since from one the file's end cut short.
  if (!pending_.empty()) {
    const uLong check =
        crc32(check_seed_, reinterpret_cast<const Bytef*>(pending_.data()), static_cast<uInt>(pending_.size()));
    check_seed_ = 0;
    pending_ += static_cast<char>(kBlockCheck);
    put_u32(pending_, static_cast<std::uint32_t>(check));
  }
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
  // After a key at read 10, one at read 17 is stored as 7. The text's length must fit the single
  // byte that follows.
  put_varint(pending_, read_number - last_key_read_);
  pending_ += static_cast<char>(key_text.size());
  pending_ += key_text;
  last_key_read_ = read_number;
  flush(Z_SYNC_FLUSH);
}

void SessionRecorder::clock_read(double ms) {
  if (!file_) return;
  const double d = ms - last_clock_;
  // The common case costs one byte: from 995 to 1000 ms only the byte 5 is written. Longer or
  // backward steps go out as zigzag varints, and readings with a fraction as the raw double.
  if (whole_ms(ms) && whole_ms(last_clock_) && d >= 0 && d < 0x80) {
    pending_ += static_cast<char>(static_cast<int>(d));
  } else if (whole_ms(ms) && whole_ms(last_clock_)) {
    const auto v = static_cast<std::int64_t>(d);
    pending_ += static_cast<char>(kClockDelta);
    // Zigzag puts the sign in the lowest bit so that small negative steps stay short: 2 becomes 4
    // and -2 becomes 3.
    put_varint(pending_, (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
  } else {
    pending_ += static_cast<char>(kClockExact);
    char raw[8];
    std::memcpy(raw, &ms, 8);
    pending_.append(raw, 8);
  }
  last_clock_ = ms;
  // Clock reads alone are flushed once a second of session time has passed or 4096 bytes have
  // gathered, since each flush costs compression. Keys, times of day and the end are flushed at
  // once.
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

// Only queued: it reaches the file with the next flush.
void SessionRecorder::checkpoint(std::uint64_t read_number, std::uint32_t screen_hash) {
  if (!file_) return;
  pending_ += static_cast<char>(kCheckpoint);
  put_varint(pending_, read_number);
  put_u32(pending_, screen_hash);
}

ReplaySource::ReplaySource(Recording recording, ClockListener on_clock)
    : rec_(std::move(recording)),
      on_clock_(std::move(on_clock)),
      clocks_(rec_, rec_.event_count),
      others_(rec_, rec_.event_count) {}

bool ReplaySource::read_other() {
  RecordedEvent e;
  while (others_.next(e)) {
    switch (e.kind) {
      case RecordedEvent::Kind::Key:
        keys_.push_back({e.read, std::move(e.text)});
        break;
      case RecordedEvent::Kind::TimeOfDay:
        times_of_day_.push_back(e.time_of_day);
        break;
      case RecordedEvent::Kind::Checkpoint:
        checkpoints_.emplace_back(e.read, e.screen_hash);
        break;
      case RecordedEvent::Kind::Clock:
      case RecordedEvent::Kind::End:
        continue;
    }
    if (keys_.size() + times_of_day_.size() + checkpoints_.size() > kMostWaiting) {
      std::ostringstream m;
      m << "the replay no longer matches its recording: more than " << kMostWaiting
        << " of its events wait for the game to ask for them (" << last_clock_ / 1000.0 << " s into the session)";
      throw ReplayDiverged(m.str());
    }
    return true;
  }
  return false;
}

void ReplaySource::used_up() const {
  if (rec_.damage) throw RecordingDamaged(damage_message(*rec_.damage));
  throw RunStopped{};
}

std::string ReplaySource::key_read(std::uint64_t n) {
  // A key of a read already made was never asked for: the game left the
  // recording there, and the key waits for nothing.
  for (;;) {
    while (!keys_.empty() && keys_.front().read < n) keys_.pop_front();
    if (!keys_.empty() || !read_other()) break;
  }
  if (!keys_.empty() && keys_.front().read == n) {
    std::string text = std::move(keys_.front().text);
    keys_.pop_front();
    return text;
  }
  return {};
}

// Looks ahead without using up the reading: repeated calls give the same value until clock_read()
// takes it.
std::optional<double> ReplaySource::next_clock() {
  if (!next_clock_) {
    RecordedEvent e;
    while (clocks_.next(e))
      if (e.kind == RecordedEvent::Kind::Clock) {
        next_clock_ = e.clock;
        break;
      }
  }
  return next_clock_;
}

double ReplaySource::clock_read() {
  // Where the recording ends, the replay ends.
  if (ended_here_) throw RunStopped{};
  if (!next_clock()) used_up();
  if (on_clock_ && !on_clock_(*next_clock_)) {
    ended_here_ = true;
    throw RunStopped{};
  }
  last_clock_ = *next_clock_;
  next_clock_.reset();
  return last_clock_;
}

TimeOfDay ReplaySource::time_of_day_read() {
  while (times_of_day_.empty() && read_other()) {
  }
  if (times_of_day_.empty()) used_up();
  const TimeOfDay t = times_of_day_.front();
  times_of_day_.pop_front();
  return t;
}

EndKind ReplaySource::end_due(std::uint64_t reads, std::uint64_t clock_reads) {
  // Both counts must match, so the end falls between the same two reads as in the session. A
  // recording without an end event gives None here, and its replay stops when the clock reads or
  // times of day run out.
  if (rec_.end && rec_.end->reads == reads && rec_.end->clock_reads == clock_reads) return rec_.end->kind;
  return EndKind::None;
}

void ReplaySource::checkpoint(std::uint64_t read_number, std::uint32_t screen_hash) {
  // The events come in the order the game made them: once a key of a later
  // read is waiting, no checksum of this read is still to come.
  for (;;) {
    while (!checkpoints_.empty() && checkpoints_.front().first < read_number) checkpoints_.pop_front();
    if (!checkpoints_.empty() || (!keys_.empty() && keys_.back().read > read_number) || !read_other()) break;
  }
  if (checkpoints_.empty() || checkpoints_.front().first != read_number) return;
  if (checkpoints_.front().second != screen_hash) {
    std::ostringstream m;
    m << "the replay no longer matches its recording: the screen differs at keyboard read " << read_number
      << " (" << last_clock_ / 1000.0 << " s into the session)";
    throw ReplayDiverged(m.str());
  }
  checkpoints_.pop_front();
}

std::filesystem::path recordings_dir() {
  // A relative XDG_STATE_HOME is ignored, as the XDG rules ask. With no usable variable the path
  // is empty, and the caller has to check for that.
  if (const char* s = std::getenv("XDG_STATE_HOME"); s && *s == '/') return std::filesystem::path(s) / "vorn";
  if (const char* h = std::getenv("HOME"); h && *h) return std::filesystem::path(h) / ".local" / "state" / "vorn";
  return {};
}

// Puts the recorded files in place one after another; a file that does not exist yet is no
// obstacle. If one fails, those before it have already been replaced. The names were checked
// against kRecordedFiles when the header was read.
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
