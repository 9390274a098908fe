// vorn-voc encode IN.wav OUT.snd   a WAV recording (PCM, 8 or 16 bits, mono or
//                                  stereo) as a voice file: 8-bit unsigned mono
//                                  at the recording's rate
// vorn-voc info FILE.snd           what a voice file holds
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "formats/voc.hpp"
#include "machine/whole_file.hpp"

namespace {

// Returns the status as well, so that main can end with it; 2 sets a wrong call apart from the 1
// of a failed file.
int usage() {
  std::fprintf(stderr, "usage: vorn-voc encode IN.wav OUT.snd | vorn-voc info FILE.snd\n");
  return 2;
}

// False means the file could not be opened. An empty file gives true and no bytes, which read_wav
// then refuses by its size.
bool read_file(const char* path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

// Low byte first, as WAV stores numbers, whatever the machine's own order: 0x44 0xAC gives 44100.
// The caller makes sure that both bytes exist.
std::uint32_t u16(const std::uint8_t* p) { return p[0] | p[1] << 8; }
std::uint32_t u32(const std::uint8_t* p) { return u16(p) | u16(p + 2) << 16; }

struct Wav {
  int rate = 0;
  std::vector<std::uint8_t> samples;  // 8-bit unsigned mono
};

// Walks the chunks, remembers the format, and converts the first data chunk that follows it. On
// false, error is set and w may be partly filled.
bool read_wav(const std::vector<std::uint8_t>& b, Wav& w, std::string& error) {
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    error = "not a WAV file";
    return false;
  }
  int channels = 0, bits = 0;
  bool have_format = false;
  for (std::size_t pos = 12; pos + 8 <= b.size();) {
    const std::uint8_t* c = b.data() + pos;
    // Cut to what the file still holds, so a chunk that claims too much is never read past the
    // end: at position 36 of 100 bytes, at most 56 remain.
    const std::size_t len = std::min<std::size_t>(u32(c + 4), b.size() - pos - 8);
    if (std::memcmp(c, "fmt ", 4) == 0 && len >= 16) {
      const std::uint32_t tag = u16(c + 8);
      channels = static_cast<int>(u16(c + 10));
      w.rate = static_cast<int>(u32(c + 12));
      bits = static_cast<int>(u16(c + 22));
      // A rate too large for int turns negative in the cast and fails the last test.
      have_format = (tag == 1 || tag == 0xFFFE) && channels >= 1 && (bits == 8 || bits == 16) && w.rate > 0;
      if (!have_format) {
        error = "only PCM recordings of 8 or 16 bits";
        return false;
      }
    } else if (std::memcmp(c, "data", 4) == 0 && have_format) {
      // For 16-bit stereo this is 4 bytes. An incomplete frame at the end is dropped by the loop's
      // condition.
      const std::size_t frame = static_cast<std::size_t>(channels) * bits / 8;
      for (std::size_t f = 0; f + frame <= len; f += frame) {
        double sum = 0;
        for (int ch = 0; ch < channels; ++ch) {
          const std::uint8_t* s = c + 8 + f + ch * bits / 8;
          // 8-bit samples are unsigned around 128 and 16-bit ones signed; both become fractions
          // from -1 to just under 1.
          sum += bits == 8 ? (s[0] - 128) / 128.0 : static_cast<std::int16_t>(u16(s)) / 32768.0;
        }
        // Channels are averaged: 16384 and 0 give 0.25, stored as 160. A full 32767 rounds to 256,
        // hence the clamp.
        const long v = std::lround(sum / channels * 128 + 128);
        w.samples.push_back(static_cast<std::uint8_t>(std::clamp(v, 0L, 255L)));
      }
      return true;
    }
    // Chunks are padded to an even length, so one of 5 bytes advances by 14.
    pos += 8 + len + (len & 1);
  }
  error = "no sound in the WAV file";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // A failed write of the output is the program's failure.
  vorn::check_standard_output_at_exit("vorn-voc");
  if (argc == 4 && std::string(argv[1]) == "encode") {
    std::vector<std::uint8_t> bytes;
    if (!read_file(argv[2], bytes)) {
      std::fprintf(stderr, "vorn-voc: cannot read %s\n", argv[2]);
      return 1;
    }
    Wav w;
    std::string error;
    if (!read_wav(bytes, w, error)) {
      std::fprintf(stderr, "vorn-voc: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    const std::vector<std::uint8_t> voc = vorn::encode_voc(w.rate, w.samples);
    if (const auto failure = vorn::write_file_in_place(
            argv[3], std::string_view(reinterpret_cast<const char*>(voc.data()), voc.size()))) {
      std::fprintf(stderr, "vorn-voc: %s\n", failure->message.c_str());
      return 1;
    }
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "info") {
    std::vector<std::uint8_t> bytes;
    if (!read_file(argv[2], bytes)) {
      std::fprintf(stderr, "vorn-voc: cannot read %s\n", argv[2]);
      return 1;
    }
    // Damage is reported in s.error, so the segments found are still listed before the status
    // becomes 1.
    const vorn::VocSound s = vorn::parse_voc(bytes);
    for (const vorn::VocSegment& g : s.segments)
      std::printf("%s %zu samples at %d Hz\n", g.silence ? "silence" : "sound", g.length(), g.rate);
    std::printf("%.3f s\n", s.seconds());
    if (!s.error.empty()) {
      std::printf("damaged: %s\n", s.error.c_str());
      return 1;
    }
    return 0;
  }
  return usage();
}
