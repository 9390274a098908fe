#include "hosts/speaker_wav.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "hosts/synth.hpp"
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
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pauses;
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

std::uint32_t samples_in(double ms) {
  return static_cast<std::uint32_t>(std::max(0.0, std::ceil(ms * WavRecorder::kRate / 1000.0)));
}

}  // namespace

void WavRecorder::pause(double at_ms, double ms) {
  impl_->pauses.emplace_back(samples_in(at_ms), samples_in(ms));
}

std::optional<WriteFailure> WavRecorder::finish(double end_ms) {
  impl_->written = true;
  const std::uint32_t total = samples_in(end_ms);
  std::uint32_t silent = 0;
  for (const auto& [at, length] : impl_->pauses) silent += at < total ? length : 0;
  // A second of sound at a time, so that a long session never stands whole
  // in memory.
  return write_file_in_place(impl_->file, [&](const PutBytes& put) {
    std::ostringstream o;
    header(o, kRate, total + silent);
    std::vector<std::int16_t> chunk(kRate);
    auto pause = impl_->pauses.begin();
    for (std::uint32_t done = 0; done < total && put_gathered(o, put);) {
      for (; pause != impl_->pauses.end() && pause->first <= done; ++pause) {
        const std::vector<std::int16_t> quiet(pause->second, 0);
        samples_out(o, quiet);
      }
      std::uint32_t n = std::min<std::uint32_t>(kRate, total - done);
      if (pause != impl_->pauses.end()) n = std::min(n, pause->first - done);
      impl_->synth.render(done * 1000.0 / kRate, std::span(chunk).first(n));
      samples_out(o, std::span<const std::int16_t>(chunk).first(n));
      done += n;
    }
    put_gathered(o, put);
  });
}

}  // namespace vorn
