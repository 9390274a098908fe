#include "hosts/speaker_wav.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <vector>

#include "hosts/synth.hpp"
#include "machine/number_text.hpp"
#include "machine/whole_file.hpp"

namespace vorn {

namespace {

void put16(std::ostream& o, std::uint16_t v) {
  const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  o.write(b, 2);
}

void put32(std::ostream& o, std::uint32_t v) {
  put16(o, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(o, static_cast<std::uint16_t>(v >> 16));
}

void header(std::ostream& o, int rate, std::uint32_t samples) {
  const std::uint32_t data = samples * 2;
  o.write("RIFF", 4);
  put32(o, 36 + data);
  o.write("WAVEfmt ", 8);
  put32(o, 16);
  put16(o, 1);  // PCM
  put16(o, 1);  // mono
  put32(o, static_cast<std::uint32_t>(rate));
  put32(o, static_cast<std::uint32_t>(rate) * 2);
  put16(o, 2);
  put16(o, 16);
  o.write("data", 4);
  put32(o, data);
}

void samples_out(std::ostream& o, std::span<const std::int16_t> s) {
  for (std::int16_t v : s) put16(o, static_cast<std::uint16_t>(v));
}

// The bytes gathered in `o` go to the file; `o` starts empty again.
bool put_gathered(std::ostringstream& o, const PutBytes& put) {
  const bool kept = put(o.str());
  o.str({});
  return kept;
}

}  // namespace

bool write_wav(const std::filesystem::path& file, int rate, std::span<const std::int16_t> samples) {
  std::ostringstream o;
  header(o, rate, static_cast<std::uint32_t>(samples.size()));
  samples_out(o, samples);
  return !write_file_in_place(file, o.str());
}

// The notes are kept and rendered when the recording ends: a later stop may
// still cut a note that was queued for the future.
struct WavRecorder::Impl {
  std::filesystem::path file;
  Synth synth{kRate};
  double last_end_ms = 0;
  bool written = false;
  // The pauses, as the sample they come before and their length in samples.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pauses;
};

WavRecorder::WavRecorder(std::filesystem::path file) : impl_(std::make_unique<Impl>()) {
  impl_->file = std::move(file);
}

WavRecorder::~WavRecorder() {
  if (!impl_->written) finish(impl_->last_end_ms);
}

void WavRecorder::note(const Note& n) {
  impl_->synth.add(n);
  impl_->last_end_ms = std::max(impl_->last_end_ms, n.end_ms);
}

void WavRecorder::stop(double at_ms) {
  impl_->synth.stop(at_ms);
  impl_->last_end_ms = std::min(impl_->last_end_ms, std::max(at_ms, 0.0));
}

namespace {

// A WAV file counts its bytes in 32 bits: at 44,100 samples of 16 bits a
// second, it holds 13.5 hours at most.
constexpr std::uint64_t kMostWavSamples = (std::uint64_t{UINT32_MAX} - 36) / 2;

std::uint64_t samples_in(double ms) {
  const double samples = std::ceil(ms * WavRecorder::kRate / 1000.0);
  // Beyond what any WAV holds, it is simply too many.
  return samples > 0 ? static_cast<std::uint64_t>(std::min(samples, double(kMostWavSamples + 1))) : 0;
}

}  // namespace

void WavRecorder::pause(double at_ms, double ms) {
  impl_->pauses.emplace_back(samples_in(at_ms), samples_in(ms));
}

std::optional<WriteFailure> WavRecorder::finish(double end_ms) {
  impl_->written = true;
  const std::uint64_t total = samples_in(end_ms);
  std::uint64_t silent = 0;
  for (const auto& [at, length] : impl_->pauses) silent += at < total ? length : 0;
  // A longer session would make a file whose header lies about its length.
  if (total + silent > kMostWavSamples)
    return WriteFailure{EFBIG, "cannot write " + impl_->file.string() + ": the session's sound lasts " +
                                   shortest_text(std::round(double(total + silent) / kRate / 360) / 10) +
                                   " hours, and a WAV file holds 13.5 at most"};
  // A second of sound at a time, so that a long session never stands whole
  // in memory.
  return write_file_in_place(impl_->file, [&](const PutBytes& put) {
    std::ostringstream o;
    header(o, kRate, static_cast<std::uint32_t>(total + silent));
    std::vector<std::int16_t> chunk(kRate);
    auto pause = impl_->pauses.begin();
    for (std::uint64_t done = 0; done < total && put_gathered(o, put);) {
      for (; pause != impl_->pauses.end() && pause->first <= done; ++pause) {
        const std::vector<std::int16_t> quiet(kRate, 0);
        for (std::uint64_t left = pause->second; left > 0 && put_gathered(o, put);) {
          const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kRate, left));
          samples_out(o, std::span<const std::int16_t>(quiet).first(n));
          left -= n;
        }
      }
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kRate, total - done));
      if (pause != impl_->pauses.end()) n = static_cast<std::size_t>(std::min<std::uint64_t>(n, pause->first - done));
      impl_->synth.render(done * 1000.0 / kRate, std::span(chunk).first(n));
      samples_out(o, std::span<const std::int16_t>(chunk).first(n));
      done += n;
    }
    put_gathered(o, put);
  });
}

}  // namespace vorn
