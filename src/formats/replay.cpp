#include "formats/replay.hpp"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "machine/fatal.hpp"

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

// Inflates as much of the stream as there is; a cut stream gives what it holds.
std::string inflate_all(std::string_view in, bool& cut) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw RecordingError("the recording can't be read (out of memory)");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  std::string out;
  char buf[16384];
  int rc = Z_OK;
  do {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
    if (out.size() > (std::size_t{1} << 30)) break;  // a gigabyte of events is no recording of ours
  } while (rc == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
  cut = rc != Z_STREAM_END;
  inflateEnd(&z);
  return out;
}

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

Recording parse_recording(std::string_view bytes) {
  Cursor c(bytes);
  std::string magic;
  if (!c.bytes(sizeof kMagic, magic) || std::memcmp(magic.data(), kMagic, sizeof kMagic) != 0)
    throw RecordingError("not a vorn recording");
  unsigned char lo, hi;
  if (!c.byte(lo) || !c.byte(hi)) throw RecordingError("the recording's header is cut short");
  Recording rec;
  rec.version = static_cast<std::uint16_t>(lo | hi << 8);
  if (rec.version != kRecordingVersion)
    throw RecordingError("this recording has format version " + std::to_string(rec.version) +
                         "; this vorn plays recordings of version " + std::to_string(kRecordingVersion));
  unsigned char count;
  if (!c.byte(count)) throw RecordingError("the recording's header is cut short");
  std::size_t header = sizeof kMagic + 3;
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

  bool cut = false;
  const std::string events = inflate_all(bytes.substr(header), cut);
  Cursor e(events);
  double clock = 0;
  std::uint64_t key_read = 0;
  bool bad = false;
  while (!e.done() && !bad) {
    unsigned char tag;
    e.byte(tag);
    if (tag < 0x80) {
      clock += tag;
      rec.clocks.push_back(clock);
      continue;
    }
    bad = !read_event(e, tag, clock, key_read, rec);
  }
  rec.truncated = cut || bad;
  return rec;
}

Recording read_recording(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw RecordingError("can't open the recording " + file.string());
  std::ostringstream s;
  s << in.rdbuf();
  return parse_recording(s.str());
}

struct SessionRecorder::Stream {
  z_stream z{};
};

SessionRecorder::SessionRecorder(const std::filesystem::path& file, const std::filesystem::path& workdir) {
  std::string header(kMagic, sizeof kMagic);
  header += static_cast<char>(kRecordingVersion & 0xff);
  header += static_cast<char>(kRecordingVersion >> 8);
  std::vector<RecordedFile> files;
  for (const char* name : kRecordedFiles) {
    std::ifstream in(workdir / name, std::ios::binary);
    if (!in) continue;
    std::ostringstream s;
    s << in.rdbuf();
    files.push_back({name, s.str()});
  }
  header += static_cast<char>(files.size());
  for (const auto& f : files) {
    header += static_cast<char>(f.name.size());
    header += f.name;
    put_u32(header, static_cast<std::uint32_t>(f.data.size()));
    header += f.data;
  }
  z_ = std::make_unique<Stream>();
  if (deflateInit(&z_->z, Z_BEST_COMPRESSION) != Z_OK) {
    z_.reset();
    fail("out of memory");
    return;
  }
  file_ = std::fopen(file.c_str(), "wb");
  if (!file_) {
    fail(std::strerror(errno));
    return;
  }
  if (std::fwrite(header.data(), 1, header.size(), file_) != header.size() || std::fflush(file_) != 0)
    fail(std::strerror(errno));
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

void SessionRecorder::fail(const char* what) {
  std::cerr << "vorn: this session is not recorded (" << what << ")\n";
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

void SessionRecorder::flush(int mode) {
  if (!file_ || !z_) return;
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
    if (n && std::fwrite(buf, 1, n, file_) != n) return fail(std::strerror(errno));
  } while (z.avail_out == 0 || (mode == Z_FINISH && rc == Z_OK));
  pending_.clear();
  if (std::fflush(file_) != 0) fail(std::strerror(errno));
  last_flush_clock_ = last_clock_;
}

void SessionRecorder::key_read(std::uint64_t read_number, const std::string& key_text) {
  pending_ += static_cast<char>(kKey);
  put_varint(pending_, read_number - last_key_read_);
  pending_ += static_cast<char>(key_text.size());
  pending_ += key_text;
  last_key_read_ = read_number;
  flush(Z_SYNC_FLUSH);
}

void SessionRecorder::clock_read(double ms) {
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
  pending_ += static_cast<char>(kTimeOfDay);
  for (int v : {t.hours, t.minutes, t.seconds, t.hundredths}) pending_ += static_cast<char>(v);
  flush(Z_SYNC_FLUSH);
}

void SessionRecorder::ended(EndKind kind, std::uint64_t reads, std::uint64_t clock_reads) {
  pending_ += static_cast<char>(kEnd);
  pending_ += static_cast<char>(kind == EndKind::Quit ? 1 : 2);
  put_varint(pending_, reads);
  put_varint(pending_, clock_reads);
  flush(Z_SYNC_FLUSH);
}

void SessionRecorder::checkpoint(std::uint64_t read_number, std::uint32_t screen_hash) {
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

std::filesystem::path rotate_recordings(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const auto last = dir / "last.vrec";
  if (std::filesystem::exists(last, ec)) std::filesystem::rename(last, dir / "previous.vrec", ec);
  return last;
}

void restore_recorded_files(const Recording& recording, const std::filesystem::path& workdir) {
  for (const auto& f : recording.files) {
    std::ofstream out(workdir / f.name, std::ios::binary | std::ios::trunc);
    out.write(f.data.data(), static_cast<std::streamsize>(f.data.size()));
  }
}

}  // namespace vorn
