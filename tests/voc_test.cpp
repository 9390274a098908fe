/*
 * Builds Creative Voice Files byte by byte, has parse_voc read them, and checks the segments and
 * the error text it returns. header(), block() and kEnd are joined with + into a file, and shape()
 * turns the result into strings that compare at a glance. An error and usable segments can come
 * back together, so the damage tests check both. The resampler tests skip the file format: they
 * fill a VocSound by hand, pull samples from VocResampler until next() returns 0, and measure the
 * result by zero crossings or by the level at one frequency.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "formats/voc.hpp"
#include "formats/voc_resampler.hpp"

using namespace vorn;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The 20 signature bytes and three words make 26, which is also the default offset of the first
// block. The check word is the inverted version plus 0x1234, in 16 bits: 0x010A gives 0x1129. A
// check_delta other than 0 spoils it, and another size moves or breaks the offset.
Bytes header(std::uint16_t version = 0x010A, int check_delta = 0, std::uint16_t size = 26) {
  const std::string sig = "Creative Voice File\x1a";
  Bytes b(sig.begin(), sig.end());
  const std::uint16_t check = static_cast<std::uint16_t>(~version + 0x1234 + check_delta);
  // Each word goes low byte first, in the order offset, version, check.
  for (std::uint16_t v : {size, version, check}) {
    b.push_back(v & 0xFF);
    b.push_back(v >> 8);
  }
  return b;
}

// A block: its type, a length (the data's own unless given) and its data.
Bytes block(std::uint8_t type, const Bytes& data, long length = -1) {
  // A given length may exceed the data, which is how the tests make a truncated block. The length
  // takes three bytes, low one first: 70000 is 0x011170, stored as 0x70, 0x11, 0x01.
  const auto n = static_cast<std::uint32_t>(length < 0 ? data.size() : length);
  Bytes b = {type, std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16)};
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// The left side is taken by value, so a chain of + grows a copy and shared pieces such as kEnd
// stay as they are.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The terminator is a type byte alone, with no length after it, so block() cannot make it.
const Bytes kEnd = {0};

// A whole sound, segment by segment, as "rate:n" or "rate:silence n".
std::vector<std::string> shape(const VocSound& s) {
  std::vector<std::string> out;
  for (const VocSegment& g : s.segments)
    out.push_back(std::to_string(g.rate) + (g.silence ? ":silence " : ":") + std::to_string(g.length()));
  return out;
}

}  // namespace

TEST(Voc, BlocksOfAllKinds) {
  struct Row {
    const char* what;
    Bytes file;
    std::vector<std::string> shape;
    // Compared with the start of the first segment only; left empty, nothing is compared.
    std::vector<std::int16_t> first_samples;
  };
  // Rate byte 165 means 1000000 / (256 - 165) = 10989 Hz, and an 8-bit sample becomes (byte - 128)
  // * 256, so 255 gives 32512. An extended block holds a word: 0xD2A6 gives 256000000 / (65536 -
  // 53926) = 22050. For stereo that result is halved, so 0xE953 gives 44100 / 2, and the pair 128,
  // 255 is averaged to 16256. Block 9 states its rate outright, with no halving. A silence stores
  // its length less one: 99 means 100 samples.
  const Row rows[] = {
      {"sound data with its rate byte", header() + block(1, {165, 0, 128, 255, 0, 129}) + kEnd,
       {"10989:4"}, {0, 32512, -32768, 256}},
      {"a continuation", header() + block(1, {165, 0, 128, 129}) + block(2, {130, 131}) + kEnd,
       {"10989:4"}, {0, 256, 512, 768}},
      {"a silence", header() + block(3, {99, 0, 165}) + kEnd, {"10989:silence 100"}, {}},
      {"an extended block gives the next sound its rate",
       header() + block(8, {0xA6, 0xD2, 0, 0}) + block(1, {0, 0, 128, 200}) + kEnd, {"22050:2"}, {0, 18432}},
      {"extended stereo is mixed down",
       header() + block(8, {0x53, 0xE9, 0, 1}) + block(1, {0, 0, 128, 255, 0, 0}) + kEnd, {"22050:2"},
       {16256, -32768}},
      {"sound data with explicit rate, 16 bits",
       header(0x0114) + block(9, {0x44, 0xAC, 0, 0, 16, 1, 4, 0, 0, 0, 0, 0, 0x34, 0x12, 0xFF, 0xFF}) + kEnd,
       {"44100:2"}, {0x1234, -1}},
      {"explicit rate, 8 bits stereo",
       header(0x0114) + block(9, {0x22, 0x56, 0, 0, 8, 2, 0, 0, 0, 0, 0, 0, 128, 192, 64, 64}) + kEnd,
       {"22050:2"}, {8192, -16384}},
      {"markers, texts and repeats are skipped",
       header() + block(4, {1, 0}) + block(5, {'h', 'i', 0}) + block(6, {0xFF, 0xFF}) + block(1, {165, 0, 128}) +
           block(7, {}) + block(42, {1, 2, 3}) + kEnd,
       {"10989:1"}, {0}},
      {"silence between sounds", header() + block(1, {165, 0, 128}) + block(3, {9, 0, 165}) + block(1, {165, 0, 130}),
       {"10989:1", "10989:silence 10", "10989:1"}, {0}},
      {"no terminator", header() + block(1, {165, 0, 128, 128}), {"10989:2"}, {0, 0}},
      {"what follows the terminator is not read", header() + block(1, {165, 0, 128}) + kEnd + Bytes{1, 2, 3},
       {"10989:1"}, {0}},
      {"the first block further on", header(0x010A, 0, 28) + Bytes{0xEE, 0xEE} + block(1, {165, 0, 128}) + kEnd,
       {"10989:1"}, {0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const VocSound s = parse_voc(r.file);
    EXPECT_EQ(s.error, "");
    EXPECT_EQ(shape(s), r.shape);
    if (!r.first_samples.empty()) {
      ASSERT_FALSE(s.segments.empty());
      const auto& got = s.segments[0].samples;
      // The min keeps the copy inside a segment shorter than expected; the comparison then fails
      // instead of reading past the end.
      EXPECT_EQ(std::vector<std::int16_t>(got.begin(), got.begin() + std::min(got.size(), r.first_samples.size())),
                r.first_samples);
    }
  }
}

TEST(Voc, DamagedFilesGiveWhatIsValidAndAnError) {
  struct Row {
    const char* what;
    Bytes file;
    std::vector<std::string> shape;
    const char* error;  // part of the message
  };
  // The sound block next to the faults: its "10989:2" in a row's shape shows that the parser kept
  // it despite the damage.
  const Bytes sound = block(1, {165, 0, 128, 129});
  // A wrong check word still lets the blocks be read, but a first-block offset outside the file or
  // inside the header gives no segments. A truncated sound keeps the samples present, and sounds
  // of one rate that follow each other share a segment, hence "10989:4"; a truncated silence adds
  // nothing. After a refused block of known length the next one is read as usual. A continuation
  // of packed data is dropped with it and does not change the error to "without a start".
  const Row rows[] = {
      {"no voice file", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0} + header(), {}, "not a Creative Voice File"},
      {"too short", [] { Bytes h = header(); h.resize(22); return h; }(), {}, "not a Creative Voice File"},
      {"empty", {}, {}, "not a Creative Voice File"},
      {"a wrong check word", header(0x010A, 1) + sound + kEnd, {"10989:2"}, "check word"},
      {"blocks past the end", header(0x010A, 0, 400) + sound, {}, "damaged header"},
      {"blocks inside the header", header(0x010A, 0, 10) + sound, {}, "damaged header"},
      {"a sound cut short", header() + sound + block(1, {165, 0, 130, 131}, 1000), {"10989:4"}, "truncated"},
      {"a block header cut short", header() + sound + Bytes{1, 10}, {"10989:2"}, "truncated"},
      {"a silence cut short", header() + sound + block(3, {99}, 3), {"10989:2"}, "truncated"},
      {"a continuation without a start", header() + block(2, {1, 2}) + sound + kEnd, {"10989:2"}, "without a start"},
      {"packed sound data", header() + block(1, {165, 1, 1, 2, 3}) + sound + kEnd, {"10989:2"}, "packed"},
      {"its continuation", header() + block(1, {165, 2, 1}) + block(2, {1, 2}) + kEnd, {}, "packed"},
      {"12-bit samples", header() + block(9, {0x44, 0xAC, 0, 0, 12, 1, 4, 0, 0, 0, 0, 0, 1, 2}) + sound + kEnd,
       {"10989:2"}, "cannot play"},
      {"a rate of 0", header() + block(9, {0, 0, 0, 0, 8, 1, 0, 0, 0, 0, 0, 0, 1, 2}) + kEnd, {}, "cannot play"},
      {"a rate no card plays", header() + block(9, {34, 0, 0, 0, 8, 1, 0, 0, 0, 0, 0, 0, 1, 2}) + kEnd, {}, "cannot play"},
      {"a huge rate", header() + block(9, {0, 0, 0, 0x7F, 8, 1, 0, 0, 0, 0, 0, 0, 1, 2}) + kEnd, {}, "cannot play"},
      {"three channels", header() + block(8, {0, 0xD2, 0, 2}) + sound + kEnd, {"10989:2"}, "extended"},
      {"a sound block too short for its rate", header() + block(1, {165}) + sound + kEnd, {"10989:2"}, "damaged block"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const VocSound s = parse_voc(r.file);
    EXPECT_NE(s.error.find(r.error), std::string::npos) << s.error;
    EXPECT_EQ(shape(s), r.shape);
  }
}

// A voice longer than the player may take is cut at the minute, silences as
// sounds, so that a few bytes cannot ask for hours of work.
TEST(Voc, AVoicePastAMinuteIsCutThere) {
  // Length 0xFFFF and rate byte 0 stand for 65536 samples at about 3906 Hz. At seven bytes a
  // block, 300 blocks make some 84 minutes out of about 2 KB.
  const Bytes hour_of_silence = [] {
    Bytes b = header();
    for (int i = 0; i < 300; ++i) b = b + block(3, {0xFF, 0xFF, 0});  // 16.8 s each
    return b + kEnd;
  }();
  // Block 9 carries only its twelve bytes of format here; the samples come in the continuation,
  // which takes over the rate of 1000 Hz.
  const Bytes long_sound = header() + block(9, {0xE8, 0x03, 0, 0, 8, 1, 0, 0, 0, 0, 0, 0}) +
                           block(2, Bytes(70000, 128)) + kEnd;  // 70 s at 1000 Hz
  for (const Bytes& file : {hour_of_silence, long_sound}) {
    const VocSound s = parse_voc(file);
    EXPECT_NE(s.error.find("runs past 60 s"), std::string::npos) << s.error;
    EXPECT_NEAR(s.seconds(), 60, 0.01);
  }
}

// Five bytes follow the format: two whole 16-bit samples and the low byte of a third, which must
// not become a sample.
TEST(Voc, HalfAFrameAtTheEndIsDropped) {
  const VocSound s =
      parse_voc(header(0x0114) + block(9, {0x44, 0xAC, 0, 0, 16, 1, 4, 0, 0, 0, 0, 0, 1, 0, 2, 0, 3}) + kEnd);
  EXPECT_EQ(shape(s), std::vector<std::string>{"44100:2"});
}

// The samples run through all 256 byte values, as 7 and 256 share no factor. The tolerance of 1 Hz
// rules out a one-byte rate for 11025 Hz, whose nearest value would be 10989.
TEST(Voc, WrittenVoicesReadBack) {
  for (int rate : {11025, 22050}) {
    SCOPED_TRACE(rate);
    std::vector<std::uint8_t> samples;
    for (int i = 0; i < 5000; ++i) samples.push_back(static_cast<std::uint8_t>(i * 7));
    const VocSound s = parse_voc(encode_voc(rate, samples));
    EXPECT_EQ(s.error, "");
    ASSERT_EQ(s.segments.size(), 1u);
    EXPECT_NEAR(s.segments[0].rate, rate, 1);
    ASSERT_EQ(s.segments[0].samples.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
      ASSERT_EQ(s.segments[0].samples[i], (samples[i] - 128) * 256) << i;
  }
}

TEST(VocResampler, KeepsPitchAndLengthAndSilences) {
  VocSound s;
  VocSegment tone{11025, {}, 0};
  for (int i = 0; i < 11025; ++i) tone.samples.push_back(static_cast<std::int16_t>(10000 * std::sin(2 * std::numbers::pi * 1000 * i / 11025.0)));
  // The silent segment has a count and no samples: 11025 at 22050 Hz is half a second. Its rate
  // differs from the tones', so the resampler must change its step at both joins.
  s.segments = {tone, VocSegment{22050, {}, 11025}, tone};
  VocResampler r(s, 44100);
  std::vector<std::int16_t> out;
  // 1000 does not divide 44100, so a piece can span the join of two segments, and the last piece
  // is a short one.
  std::vector<std::int16_t> piece(1000);
  while (const std::size_t n = r.next(piece)) out.insert(out.end(), piece.begin(), piece.begin() + n);
  // An ASSERT, because the indexing below relies on this length.
  ASSERT_NEAR(out.size(), 44100 * 2.5, 2);
  // The tone: 1000 rising zero crossings a second.
  int rising = 0;
  for (std::size_t i = 1; i < 44100; ++i) rising += out[i - 1] < 0 && out[i] >= 0;
  EXPECT_NEAR(rising, 1000, 1);
  // Half a second of silence between the two.
  for (std::size_t i = 44100 + 2; i < 44100 + 22050 - 2; ++i) ASSERT_EQ(out[i], 0) << i;
  // Ten samples into the second tone is about 0.23 of a period, close to the peak, so a shift of a
  // sample or two cannot make this zero.
  EXPECT_NE(out[44100 + 22050 + 10], 0);
  EXPECT_NEAR(s.seconds(), 2.5, 1e-9);
}

namespace {

// The level in dB (full scale 32768) of the tone at hz in the middle of a
// sound, measured through a Hann window so that the other tones stay out.
double tone_db(const std::vector<std::int16_t>& s, int rate, double hz) {
  // An eighth is left out at each end, so the voice's start and stop do not count in the level.
  const std::size_t from = s.size() / 8, n = s.size() * 3 / 4;
  double re = 0, im = 0, weight = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * k / n);
    const double phase = 2 * std::numbers::pi * hz * static_cast<double>(from + k) / rate;
    // Sine and cosine sums together make the level independent of the tone's phase.
    re += w * s[from + k] * std::cos(phase);
    im += w * s[from + k] * std::sin(phase);
    weight += w;
  }
  // A tone of amplitude A gives a sum of A * weight / 2, so 2 / weight brings back A. The 1e-12
  // keeps the logarithm finite for pure silence, at -240 dB.
  return 20 * std::log10(2 * std::hypot(re, im) / weight / 32768 + 1e-12);
}

std::vector<std::int16_t> played(const VocSound& s, int rate) {
  VocResampler r(s, rate);
  std::vector<std::int16_t> out, piece(777);
  while (const std::size_t n = r.next(piece)) out.insert(out.end(), piece.begin(), piece.begin() + n);
  return out;
}

}  // namespace

// A voice of tones across its band, at the rates voices and devices have:
// every tone the lower rate can carry keeps its level, no image of one rises
// above the voice's band, and none that the device cannot carry folds back
// into it.
TEST(VocResampler, KeepsTheVoicesBandAndNothingElse) {
  struct Row {
    int voice_rate, device_rate;
    std::vector<double> kept_hz;    // each at -12 dB in the voice
    std::vector<double> gone_hz;    // tones of the voice the device cannot carry, also at -12 dB
    std::vector<double> silent_hz;  // where an image or a fold-back would sound
  };
  // An image lies at the voice rate minus or plus a tone, a fold-back at the device rate minus it:
  // 7000 Hz played at 11025 would sound at 4025. These frequencies are chosen clear of the kept
  // tones.
  const Row rows[] = {
      {22050, 44100, {250, 1000, 3150, 6300}, {}, {22050 - 250, 22050 - 3150, 22050 - 6300, 22050 + 1000}},
      {22050, 48000, {250, 1000, 3150, 6300}, {}, {22050 - 1000, 22050 - 6300}},
      {11025, 44100, {400, 2500}, {}, {11025 - 400, 11025 - 2500, 11025 + 2500}},
      {22050, 11025, {500, 2000}, {7000, 9000}, {11025 - 7000, 11025 - 9000}},
      {44100, 8000, {300, 1200}, {5000, 6500}, {8000 - 5000, 8000 - 6500}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.voice_rate) + " Hz to " + std::to_string(r.device_rate) + " Hz");
    VocSegment voice{r.voice_rate, {}, 0};
    const double amplitude = 32768 * std::pow(10, -12 / 20.0);
    for (int i = 0; i < r.voice_rate; ++i) {
      double v = 0;
      for (const auto* tones : {&r.kept_hz, &r.gone_hz})
        for (double hz : *tones) v += amplitude * std::sin(2 * std::numbers::pi * hz * i / r.voice_rate + hz);
      // Four tones of about 8231 could add up to 32924, past 16 bits. Dividing by 4 prevents that
      // and lowers each tone by another 12 dB, hence the -24 expected below.
      voice.samples.push_back(static_cast<std::int16_t>(std::lround(v / 4)));
    }
    VocSound s;
    s.segments = {voice};
    const std::vector<std::int16_t> out = played(s, r.device_rate);
    ASSERT_EQ(out.size(), static_cast<std::size_t>(r.device_rate));
    for (double hz : r.kept_hz) EXPECT_NEAR(tone_db(out, r.device_rate, hz), -24, 0.5) << hz << " Hz";
    // The limit is 60 dB under the kept tones, -84 dB of full scale.
    for (const auto* tones : {&r.gone_hz, &r.silent_hz})
      for (double hz : *tones) EXPECT_LT(tone_db(out, r.device_rate, hz), -24 - 60) << hz << " Hz";
  }
}
