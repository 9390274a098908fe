/*
 * Decodes voice files into segments of mono 16-bit samples or counted silence, and encodes 8-bit
 * samples into such a file. parse_voc walks the typed blocks in order and carries three things
 * between them: the time used so far, the last playable format for continuations, and an extended
 * format waiting for the next block 1. Sound data goes through add_samples, and room_left holds
 * sound and silence together to kMostVoiceSeconds. Damage is reported in the result's error,
 * beside the segments gathered until then.
 */
#include "formats/voc.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace vorn {

namespace {

constexpr char kSignature[] = "Creative Voice File\x1a";
// The 19 letters and the 0x1A byte; the array's closing null is not part of the file.
constexpr std::size_t kSignatureSize = 20;
// The signature and three 16-bit words: where the blocks start, the version and its check word.
constexpr std::size_t kHeaderSize = 26;
// A rate beyond these is no sound card's: the block is damaged. (Played at
// the device's rate, every sample of a slow voice becomes many.)
constexpr std::int64_t kMinRate = 1000;
constexpr std::int64_t kMaxRate = 200000;

// The numbers as the blocks store them. Signed 16-bit is accepted from block 9 only; block 1 must
// be unsigned 8-bit, even after a block 8.
enum Codec { kUnsigned8 = 0, kSigned16 = 4 };

struct Format {
  int rate = 0;
  int codec = kUnsigned8;
  int channels = 1;
};

std::uint32_t u16(const std::uint8_t* p) { return p[0] | p[1] << 8; }
std::uint32_t u24(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16; }
// The top byte is made unsigned before the shift: as an int, a byte of 128 or more would not fit
// when moved up by 24 bits.
std::uint32_t u32(const std::uint8_t* p) { return u24(p) | static_cast<std::uint32_t>(p[3]) << 24; }

// The rate byte of the old blocks: 256 - 1000000 / rate.
int rate_of_byte(std::uint8_t tc) { return static_cast<int>(std::lround(1000000.0 / (256 - tc))); }

// How many samples at rate still fit in the longest voice after `seconds`.
std::size_t room_left(double seconds, int rate) {
  // With 59.5 s used, a rate of 8000 leaves room for 4000 samples.
  const double left = kMostVoiceSeconds - seconds;
  return left <= 0 ? 0 : static_cast<std::size_t>(left * rate);
}

// The samples of a data block, mixed down to mono; a part frame at the end is
// dropped. False when the voice would run past the longest one (what fits is kept).
bool add_samples(VocSound& out, double& seconds, const Format& f, const std::uint8_t* data, std::size_t n) {
  const std::size_t bytes = f.codec == kSigned16 ? 2 : 1;
  const std::size_t frame = bytes * f.channels;
  const std::size_t room = room_left(seconds, f.rate);
  // With no room left, a block without one whole frame still succeeds, since nothing of it is
  // lost.
  if (room == 0) return n / frame == 0;
  const std::size_t frames = std::min(n / frame, room);
  seconds += static_cast<double>(frames) / f.rate;
  // Blocks that follow each other at one rate grow a single segment; a change of rate or a silence
  // between them starts a new one.
  if (out.segments.empty() || out.segments.back().rate != f.rate || out.segments.back().silence)
    out.segments.push_back({f.rate, {}, 0});
  std::vector<std::int16_t>& s = out.segments.back().samples;
  s.reserve(s.size() + frames);
  for (std::size_t i = 0; i < frames; ++i) {
    long sum = 0;
    for (int c = 0; c < f.channels; ++c) {
      const std::uint8_t* p = data + i * frame + c * bytes;
      // 8-bit samples rest at 128, so 0 becomes -32768 and 255 becomes 32512.
      sum += bytes == 2 ? static_cast<std::int16_t>(u16(p)) : (static_cast<int>(p[0]) - 128) * 256;
    }
    s.push_back(static_cast<std::int16_t>(sum / f.channels));
  }
  return n / frame <= room;
}

}  // namespace

double VocSound::seconds() const {
  double s = 0;
  // No division by zero for a parsed voice: rate_of_byte gives at least 3906, and blocks 8 and 9
  // are held to kMinRate.
  for (const VocSegment& g : segments) s += static_cast<double>(g.length()) / g.rate;
  return s;
}

VocSound parse_voc(std::span<const std::uint8_t> file) {
  VocSound out;
  const std::uint8_t* b = file.data();
  const std::size_t size = file.size();
  if (size < kHeaderSize || std::memcmp(b, kSignature, kSignatureSize) != 0) {
    out.error = "not a Creative Voice File";
    return out;
  }
  const std::size_t first = u16(b + 20);
  const std::uint32_t version = u16(b + 22);
  // For version 0x010A the check word is 0x1129. A wrong one is noted, but the blocks are still
  // read.
  if (u16(b + 24) != ((~version + 0x1234) & 0xFFFF)) out.error = "damaged header (its check word is wrong)";
  if (first < kHeaderSize || first > size) {
    out.error = "damaged header (no blocks where it says)";
    return out;
  }

  auto fail = [&](const std::string& what, std::size_t at) {
    // The first message stays; later trouble is mostly a consequence of it.
    if (out.error.empty()) out.error = what + " at byte " + std::to_string(at);
  };
  auto too_long = [&](std::size_t at) {
    fail("the voice runs past " + std::to_string(static_cast<int>(kMostVoiceSeconds)) + " s; the rest is left out", at);
  };
  double seconds = 0;              // how long the voice lasts so far
  std::optional<Format> last;      // of the last data block, for continuations
  std::optional<Format> extended;  // from a block 8, for the next block 1
  std::size_t pos = first;
  while (pos < size) {
    const std::uint8_t type = b[pos];
    // Tested before the length is read, because a terminator is a single byte with no length after
    // it.
    if (type == 0) return out;  // terminator
    if (size - pos < 4) {
      fail("truncated block", pos);
      return out;
    }
    const std::size_t len = u24(b + pos + 1);
    const std::uint8_t* d = b + pos + 4;
    // Only the bytes really present are decoded. A cut block thus still yields its sound, and is
    // reported after the switch, which is why the cases below stay silent about a short block when
    // truncated is set.
    const std::size_t avail = std::min(len, size - pos - 4);
    const bool truncated = avail < len;
    switch (type) {
      case 1: {
        if (avail < 2) {
          if (!truncated) fail("damaged block", pos);
          break;
        }
        Format f;
        f.rate = rate_of_byte(d[0]);
        f.codec = d[1];
        // A block 8 overrides the rate and codec bytes of the next block 1, and is used up by it.
        if (extended) f = *extended, extended.reset();
        if (f.codec != kUnsigned8) {
          fail("sound data packed in a way this player cannot unpack (" + std::to_string(f.codec) + ")", pos);
          // Forgotten so that a continuation of this data is not decoded in the format of an
          // earlier block.
          last.reset();
          break;
        }
        last = f;
        if (!add_samples(out, seconds, f, d + 2, avail - 2)) {
          too_long(pos);
          return out;
        }
        break;
      }
      case 2:
        if (!last) {
          fail("continued sound data without a start", pos);
          break;
        }
        if (!add_samples(out, seconds, *last, d, avail)) {
          too_long(pos);
          return out;
        }
        break;
      case 3: {
        if (avail < 3) {
          if (!truncated) fail("damaged block", pos);
          break;
        }
        const int rate = rate_of_byte(d[2]);
        // The file stores the length less one: 0 means one sample, 65535 means 65536.
        const std::size_t length = u16(d) + 1;
        const std::size_t room = room_left(seconds, rate);
        // A silence of 0 would mark a segment of samples, so none is added when there is no room.
        if (room > 0) out.segments.push_back({rate, {}, static_cast<std::uint32_t>(std::min(length, room))});
        seconds += static_cast<double>(std::min(length, room)) / rate;
        if (length > room) {
          too_long(pos);
          return out;
        }
        break;
      }
      case 8: {
        if (avail < 4) {
          if (!truncated) fail("damaged block", pos);
          break;
        }
        const int channels = d[3] + 1;
        // The stored value covers both channels together, hence the division by their number. The
        // difference is at least 1, as u16 stops at 65535.
        const std::int64_t rate = std::llround(256000000.0 / (channels * (65536.0 - u16(d))));
        if (channels > 2 || rate < kMinRate || rate > kMaxRate) {
          fail("damaged extended block", pos);
          extended.reset();
          break;
        }
        extended = Format{static_cast<int>(rate), d[2], channels};
        break;
      }
      case 9: {
        if (avail < 12) {
          if (!truncated) fail("damaged block", pos);
          break;
        }
        Format f;
        const std::uint32_t rate = u32(d);
        const int bits = d[4];
        f.channels = d[5];
        f.codec = static_cast<int>(u16(d + 6));
        const bool pcm = (bits == 8 && f.codec == kUnsigned8) || (bits == 16 && f.codec == kSigned16);
        if (!pcm || f.channels < 1 || f.channels > 2 || rate < kMinRate || rate > kMaxRate) {
          fail("sound data in a form this player cannot play", pos);
          last.reset();
          break;
        }
        // Narrowed only after the range check, since the 32-bit field can exceed an int.
        f.rate = static_cast<int>(rate);
        last = f;
        if (!add_samples(out, seconds, f, d + 12, avail - 12)) {
          too_long(pos);
          return out;
        }
        break;
      }
      default:
        // Markers, texts, repeats and whatever else: skipped by their length.
        break;
    }
    if (truncated) {
      fail("truncated block", pos);
      return out;
    }
    pos += 4 + len;
  }
  // The end of the file without a terminator block: many writers leave it out.
  return out;
}

std::vector<std::uint8_t> encode_voc(int rate, std::span<const std::uint8_t> samples) {
  std::vector<std::uint8_t> out(kSignature, kSignature + kSignatureSize);
  auto put16 = [&](std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto put24 = [&](std::uint32_t v) {
    put16(v & 0xFFFF);
    out.push_back(static_cast<std::uint8_t>(v >> 16));
  };
  const std::uint32_t version = 0x010A;
  put16(kHeaderSize);
  put16(version);
  put16((~version + 0x1234) & 0xFFFF);
  // Block 8: the rate as 65536 - 256000000 / rate, mono, 8-bit unsigned.
  out.push_back(8);
  put24(4);
  // At 22050 this stores 65536 - 11610 = 53926, which reads back as 22050; the byte in block 1
  // alone would give 22222. The rate must not be zero.
  put16(static_cast<std::uint32_t>(65536 - std::lround(256000000.0 / rate)));
  out.push_back(0);
  out.push_back(0);
  // Block 1, then continuations for what does not fit in one block's length.
  constexpr std::size_t kMaxBlock = 0xFFFFFF - 2;
  std::size_t done = 0;
  // Runs once even without samples, so that the file still has a block 1, of length 2.
  do {
    // The two bytes kept free hold block 1's rate and codec, which count towards its 24-bit
    // length.
    const std::size_t n = std::min(kMaxBlock, samples.size() - done);
    if (done == 0) {
      out.push_back(1);
      put24(static_cast<std::uint32_t>(n + 2));
      // The clamp keeps the result within a byte, from 0 to 255.
      out.push_back(static_cast<std::uint8_t>(256 - std::clamp(1000000 / rate, 1, 256)));
      out.push_back(0);
    } else {
      out.push_back(2);
      put24(static_cast<std::uint32_t>(n));
    }
    out.insert(out.end(), samples.begin() + done, samples.begin() + done + n);
    done += n;
  } while (done < samples.size());
  out.push_back(0);
  return out;
}

std::filesystem::path find_voice_file(const std::filesystem::path& dir, std::string_view name) {
  const auto lowered = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  std::filesystem::path want{std::string(name)};
  if (!want.has_extension()) want += ".voc";
  std::error_code ec;
  // An exact match wins; the scan below is for names that differ in case.
  if (std::filesystem::exists(dir / want, ec)) return dir / want;
  // If the directory can't be opened, ec takes the error and the loop has no entries. Among
  // several names differing only in case, the first listed is taken, in no set order.
  for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(dir, ec))
    if (lowered(e.path().filename().string()) == lowered(want.string())) return e.path();
  return dir / want;
}

}  // namespace vorn
