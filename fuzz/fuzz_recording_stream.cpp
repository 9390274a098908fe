// The recording reader on streams that inflate far. The fuzzer's mutations
// are made on the first events, which the stream then repeats many times over
// by back-references (a few bits each), so that a few kilobytes of input stand
// for megabytes of events at no cost to the mutation. Whatever they hold, the
// reader ends at its limit with a message, never holding more.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "formats/replay.hpp"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

// The mutation's own code is kept out of the coverage the fuzzer steers by,
// and unchecked: it is not what is under test.
#define NOT_COVERED __attribute__((no_sanitize("coverage", "address", "undefined")))

namespace {

// The reader's limit: small, so that runs are quick (events of long keys
// still take it past the first pieces of the stream).
constexpr std::size_t kMostEvents = 1 << 7;
// The events the mutation sees and changes: the start of the stream.
constexpr std::size_t kMostSeen = 512;

// Where the events' stream begins: after the magic, the version, the start
// flags and a language (from version 2), and the files (as the reader walks
// them); 0 when the header does not hold together.
NOT_COVERED std::size_t header_size(std::string_view b) {
  if (b.size() < 11) return 0;
  std::size_t at = 10;
  if (static_cast<unsigned char>(b[8]) >= 2) {
    if (static_cast<unsigned char>(b[at++]) & 2) at += 2;
  }
  if (at >= b.size()) return 0;
  for (int i = 0, n = static_cast<unsigned char>(b[at++]); i < n; ++i) {
    if (at >= b.size()) return 0;
    at += 1 + static_cast<unsigned char>(b[at]);
    if (at + 4 > b.size()) return 0;
    const std::uint32_t size = static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
                               static_cast<unsigned char>(b[at + 2]) << 16 |
                               static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
    at += 4 + size;
    if (at > b.size()) return 0;
  }
  return at;
}

// The first events of a stream, as far as it inflates.
NOT_COVERED std::string first_events(std::string_view z) {
  z_stream s{};
  if (inflateInit(&s) != Z_OK) return {};
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
  s.avail_in = static_cast<uInt>(z.size());
  std::string out(kMostSeen, '\0');
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  inflate(&s, Z_SYNC_FLUSH);
  out.resize(out.size() - s.avail_out);
  inflateEnd(&s);
  return out;
}

// A deflate block with the fixed codes, written bit by bit.
class FixedBlock {
 public:
  NOT_COVERED void start() {
    n_ = 0;
    acc_ = 0;
    count_ = 0;
    out_[n_++] = '\x78';
    out_[n_++] = '\x01';
    bits(1, 1);  // the last block
    bits(1, 2);  // fixed codes
  }
  NOT_COVERED void literal(unsigned char v) {
    if (v < 144) code(0x30 + v, 8);
    else code(0x190 + (v - 144), 9);
  }
  // `times` runs of 258 bytes again from `distance` back (1 to 32768).
  NOT_COVERED void repeat(unsigned distance, std::size_t times) {
    unsigned c = 0, base = 1, extra = 0;
    for (;; ++c) {
      extra = c < 4 ? 0 : c / 2 - 1;
      if (distance < base + (1u << extra)) break;
      base += 1u << extra;
    }
    for (std::size_t i = 0; i < times; ++i) {
      code(0xC5, 8);  // length code 285: 258, no extra bits
      code(c, 5);
      bits(distance - base, static_cast<int>(extra));
    }
  }
  NOT_COVERED std::string finish(std::uint32_t adler) {
    code(0, 7);  // end of block
    if (count_) out_[n_++] = static_cast<char>(acc_ & 0xff);
    for (int i = 3; i >= 0; --i) out_[n_++] = static_cast<char>(adler >> (8 * i));
    return std::string(out_, n_);
  }

 private:
  NOT_COVERED void bits(unsigned v, int n) {
    acc_ |= std::uint64_t{v & ((1u << n) - 1)} << count_;
    count_ += n;
    while (count_ >= 8) {
      if (n_ < sizeof out_ - 8) out_[n_++] = static_cast<char>(acc_ & 0xff);
      acc_ >>= 8;
      count_ -= 8;
    }
  }
  // Huffman codes go most significant bit first.
  NOT_COVERED void code(unsigned v, int n) {
    unsigned r = 0;
    for (int i = 0; i < n; ++i) r |= ((v >> i) & 1) << (n - 1 - i);
    bits(r, n);
  }
  char out_[1 << 16];  // far more than an input may take
  std::size_t n_ = 0;
  std::uint64_t acc_ = 0;
  int count_ = 0;
};

// The checksum of `events` followed by `more` bytes that repeat it over and over.
NOT_COVERED std::uint32_t adler_of_repeats(const std::string& events, std::size_t more) {
  const auto adler = [](std::string_view s) {
    return adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size()));
  };
  uLong sum = adler(events);
  uLong cycle = sum;
  z_off_t cycle_len = static_cast<z_off_t>(events.size());
  for (std::size_t n = more / events.size(); n; n >>= 1) {
    if (n & 1) sum = adler32_combine(sum, cycle, cycle_len);
    cycle = adler32_combine(cycle, cycle, cycle_len);
    cycle_len *= 2;
  }
  const std::size_t rest = more % events.size();
  return static_cast<std::uint32_t>(adler32_combine(sum, adler(std::string_view(events).substr(0, rest)),
                                                    static_cast<z_off_t>(rest)));
}

}  // namespace

extern "C" NOT_COVERED std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned int seed) {
  std::minstd_rand rng(seed);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t head = header_size(bytes);
  const std::string header = head ? std::string(bytes.substr(0, head)) : std::string("VORNREC\x1a\x01\x00\x00", 11);
  std::string events = head ? first_events(bytes.substr(head)) : std::string();
  const std::size_t before = events.size();
  events.resize(std::min(kMostSeen, before + 64));
  events.resize(LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(events.data()), before, events.size()));
  if (events.empty()) events.assign(1, '\0');

  // The events, then all of them again and again: up to some megabytes.
  static FixedBlock block;
  block.start();
  for (unsigned char c : events) block.literal(c);
  const std::size_t room = max_size > header.size() + 9 * events.size() / 8 + 16
                               ? (max_size - header.size() - 9 * events.size() / 8 - 16) * 8 / 13
                               : 0;
  const std::size_t repeats = std::min<std::size_t>(room, rng() % 2 ? rng() % 2048 : rng() % 16);
  block.repeat(static_cast<unsigned>(events.size()), repeats);
  const std::string out = header + block.finish(adler_of_repeats(events, 258 * repeats));
  if (out.size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
  std::memcpy(data, out.data(), out.size());
  return out.size();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vorn::RecordingLimits limits;
  limits.most_events = kMostEvents;
  vorn::Recording r;
  try {
    r = vorn::parse_recording(std::string_view(reinterpret_cast<const char*>(data), size), limits);
  } catch (const vorn::RecordingError&) {
    return 0;
  }
  const vorn::RecordedEvents e = vorn::read_events(r);
  const std::size_t held = e.clocks.size() + e.keys.size() + e.times_of_day.size() + e.checkpoints.size();
  if (held > limits.most_events + 1) __builtin_trap();
  return 0;
}
