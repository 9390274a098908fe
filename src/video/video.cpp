#include "video/video.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "formats/replay.hpp"
#include "formats/voc.hpp"
#include "formats/voc_resampler.hpp"
#include "hosts/headless/headless_host.hpp"
#include "hosts/screenshot.hpp"
#include "hosts/synth.hpp"
#include "hosts/temp_game_dir.hpp"
#include "machine/number_text.hpp"
#include "machine/whole_file.hpp"

namespace vorn {

namespace fs = std::filesystem;

namespace {

std::string lowered(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The first frame that starts at or after `ms` of the session's clock.
std::int64_t frame_at_or_after(double ms) {
  // A frame starting exactly at `ms` counts: 50 ms is 3.0 frames and gives 3, while 51 ms is 3.06
  // and gives 4. The tiny subtraction keeps a rounding error just above a whole number from adding
  // a frame.
  return static_cast<std::int64_t>(std::ceil(ms * kFramesPerSecond / 1000.0 - 1e-9));
}

// A voice the Sound Blaster plays from a moment on, a piece at a time.
struct Voice {
  VocSound sound;
  std::unique_ptr<VocResampler> samples;
  std::int64_t start = 0;  // the sample of the session it starts at
};

// Turns what the replay shows and sounds into the encoder's pictures and samples.
class VideoMaker : public SessionWatcher {
 public:
  // The encoder, the options and the progress function are kept by reference and must outlive the
  // maker. Both frame numbers count from the session's start, and `end_frame` itself is left out.
  VideoMaker(VideoEncoder& encoder, const VideoOptions& options, const fs::path& workdir, std::int64_t first_frame,
             std::optional<std::int64_t> end_frame, double total_ms, const VideoProgress& progress)
      : encoder_(encoder),
        options_(options),
        workdir_(workdir),
        first_frame_(first_frame),
        end_frame_(end_frame),
        next_frame_(0),
        total_ms_(total_ms),
        progress_(progress) {}

  void clock_moves(double ms, const Screen& screen) override {
    pictures_before(ms, screen);
    sound_before(ms);
  }
  // A GIF hears nothing: no note is kept, no voice read.
  void note(const Note& n) override {
    if (encoder_.has_sound()) synth_.add(n);
  }
  void stop(double at_ms) override { synth_.stop(at_ms); }

  void command(std::string_view line, double at_ms) override {
    if (!encoder_.has_sound()) return;
    std::vector<std::string> words;
    for (std::size_t i = 0; i < line.size();) {
      const std::size_t end = std::min(line.find(' ', i), line.size());
      if (end > i) words.emplace_back(line.substr(i, end - i));
      i = end + 1;
    }
    if (words.empty()) return;
    const std::string program = lowered(fs::path(words[0]).stem().string());
    if (program != "vplay" && program != "play") return;
    std::string name;
    for (std::size_t i = 1; i < words.size() && name.empty(); ++i)
      if (words[i].size() < 2 || (words[i][0] != '/' && words[i][0] != '-')) name = words[i];
    if (name.empty()) return;
    // The player plays what is valid of a damaged voice, and nothing of a missing one.
    std::ifstream in(find_voice_file(workdir_, name), std::ios::binary);
    if (!in) return;
    const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    auto voice = std::make_unique<Voice>();
    voice->sound = parse_voc(bytes);
    voice->samples = std::make_unique<VocResampler>(voice->sound, kSoundRate);
    voice->start = static_cast<std::int64_t>(std::ceil(at_ms * kSoundRate / 1000.0));
    voices_.push_back(std::move(voice));
  }

  // The session ended at `end_ms` on `screen`: the pictures and the sound up to there.
  std::int64_t finish(double end_ms, const Screen& screen) {
    pictures_before(end_ms, screen);
    sound_before(end_ms);
    std::int64_t frames = next_frame_ - first_frame_;
    if (frames <= 0) {
      // A session shorter than a frame still shows its one picture.
      next_frame_ = first_frame_;
      picture(first_frame_, screen);
      ++next_frame_;
      // The sound runs on to the end of that one frame, past the session's end, to last as long as
      // the picture.
      sound_before(double(next_frame_) * 1000 / kFramesPerSecond);
      frames = 1;
    }
    encoder_.finish(frames);
    return frames;
  }

 private:
  // Every frame the clock passed shows `screen`; only those where the
  // picture can change are looked at, so that a screen standing for hours
  // costs as little as one standing for a frame.
  void pictures_before(double ms, const Screen& screen) {
    const std::int64_t until = std::min(frame_at_or_after(ms), end_frame_.value_or(std::numeric_limits<std::int64_t>::max()));
    if (next_frame_ < first_frame_) next_frame_ = std::min(first_frame_, until);
    while (next_frame_ < until) {
      if (picture(next_frame_, screen)) tell();
      next_frame_ = std::min(until, next_change(next_frame_));
    }
  }

  // The first frame after `frame` whose picture may differ from its: the
  // next, where every frame is kept; the next edge of the blinking text
  // while it blinks; else none before the screen changes.
  std::int64_t next_change(std::int64_t frame) const {
    if (options_.every_frame) return frame + 1;
    if (!blinks_) return std::numeric_limits<std::int64_t>::max();
    // Blinking text changes on the quarter second, which is a whole number
    // of frames; no frame between two edges can differ.
    constexpr std::int64_t kBlinkFrames = std::int64_t(kTextBlinkMs) * kFramesPerSecond / 1000;
    static_assert(kBlinkFrames * 1000 == std::int64_t(kTextBlinkMs) * kFramesPerSecond);
    return (frame / kBlinkFrames + 1) * kBlinkFrames;
  }

  // Tells how far the video has come, and stops it when told to.
  void tell() {
    if (!progress_) return;
    std::int64_t made = next_frame_;
    if (encoder_.has_sound()) made = std::min(made, rendered_ / kSamplesPerFrame);
    told_frame_ = std::max(told_frame_, made);
    if (!progress_(double(std::max<std::int64_t>(told_frame_ - first_frame_, 0)) * 1000 / kFramesPerSecond, total_ms_))
      throw VideoCancelled();
  }

  // Whether the frame was given to the encoder.
  bool picture(std::int64_t frame, const Screen& screen) {
    const double t = double(frame) * 1000 / kFramesPerSecond;
    if (blink_version_ != screen.version()) {
      blink_version_ = screen.version();
      blinks_ = !screen.graphics() && screen.any_blink();
    }
    const bool lit = !blinks_ || blink_lit(t);
    const bool same = shown_ && shown_version_ == screen.version() && shown_lit_ == lit;
    if (!same) {
      screenshot_pixels(screen, lit, options_.scale, drawn_);
      const bool changed = drawn_ != pixels_;
      std::swap(pixels_, drawn_);
      shown_version_ = screen.version();
      shown_lit_ = lit;
      if (changed || !shown_) {
        shown_ = true;
        encoder_.picture(frame - first_frame_, pixels_);
        return true;
      }
    }
    if (options_.every_frame) encoder_.picture(frame - first_frame_, pixels_);
    return options_.every_frame;
  }

  // The sound up to `ms`, a tenth of a second at a time; while nothing
  // sounds, the silence in one step, without rendering it.
  void sound_before(double ms) {
    if (!encoder_.has_sound()) return;
    std::int64_t until = static_cast<std::int64_t>(std::floor(ms * kSoundRate / 1000.0));
    if (end_frame_) until = std::min(until, *end_frame_ * kSamplesPerFrame);
    const std::int64_t first = first_frame_ * kSamplesPerFrame;
    while (rendered_ < until) {
      if (voices_.empty() && synth_.idle(double(until) * 1000 / kSoundRate)) {
        // In pieces, so that the progress is told (and heard) as it goes.
        const std::int64_t end = std::min(until, rendered_ + kSilencePiece);
        encoder_.silence(end - std::max(rendered_, first));
        rendered_ = end;
        tell();
        continue;
      }
      const std::size_t n = std::size_t(std::min<std::int64_t>(until - rendered_, kChunk));
      chunk_.resize(n);
      synth_.render(double(rendered_) * 1000 / kSoundRate, chunk_);
      mixed_.assign(chunk_.begin(), chunk_.end());
      mix_voices(rendered_, n);
      const std::int64_t skip = std::clamp<std::int64_t>(first - rendered_, 0, std::int64_t(n));
      if (skip < std::int64_t(n)) {
        out_.resize(n - std::size_t(skip));
        for (std::size_t i = 0; i < out_.size(); ++i)
          out_[i] = float(std::clamp(mixed_[std::size_t(skip) + i], -32768, 32767)) / 32768.0f;
        encoder_.sound(out_);
      }
      rendered_ += std::int64_t(n);
      tell();
    }
  }

  void mix_voices(std::int64_t from, std::size_t n) {
    for (auto it = voices_.begin(); it != voices_.end();) {
      Voice& v = **it;
      // A voice starting at 50000 has offset 2000 in a chunk of 4800 from 48000 and fills its last
      // 2800 places. In the next chunk the offset is negative and it fills from 0.
      const std::int64_t offset = v.start - from;
      if (offset >= std::int64_t(n)) {
        ++it;
        continue;
      }
      const std::size_t at = std::size_t(std::max<std::int64_t>(offset, 0));
      voice_chunk_.resize(n - at);
      std::size_t got = 0;
      while (got < voice_chunk_.size()) {
        const std::size_t more = v.samples->next(std::span(voice_chunk_).subspan(got));
        if (more == 0) break;
        got += more;
      }
      for (std::size_t i = 0; i < got; ++i) mixed_[at + i] += voice_chunk_[i];
      // A voice that could not fill its part has ended and goes. One that ends exactly with the
      // chunk stays until the next, where it yields nothing.
      it = got < voice_chunk_.size() ? voices_.erase(it) : std::next(it);
    }
  }

  static constexpr std::int64_t kChunk = kSoundRate / 10;
  static constexpr std::int64_t kSilencePiece = std::int64_t(kSoundRate) * 600;

  VideoEncoder& encoder_;
  const VideoOptions& options_;
  fs::path workdir_;
  std::int64_t first_frame_;
  std::optional<std::int64_t> end_frame_;
  std::int64_t next_frame_;
  std::int64_t told_frame_ = 0;
  double total_ms_;
  const VideoProgress& progress_;

  // The picture last given to the encoder, and what it was made of.
  std::vector<std::uint8_t> pixels_;
  std::vector<std::uint8_t> drawn_;  // the one before it, where the next is drawn
  bool shown_ = false;
  std::uint64_t shown_version_ = 0;
  bool shown_lit_ = true;
  // Empty until the first picture, so that the first screen is examined whatever its version
  // number.
  std::optional<std::uint64_t> blink_version_;
  bool blinks_ = false;

  Synth synth_{kSoundRate};
  std::int64_t rendered_ = 0;
  std::vector<std::int16_t> chunk_, voice_chunk_;
  std::vector<int> mixed_;
  std::vector<float> out_;
  std::list<std::unique_ptr<Voice>> voices_;
};

}  // namespace

void write_video(const Recording& recording, const ReplayGame& game, const VideoOptions& options,
                 const VideoProgress& progress) {
  const std::optional<VideoFormat> format = video_format_of(options.out);
  if (!format)
    throw VideoRequestError("cannot tell what video " + options.out.string() +
                            " should be: its name ends in .mp4, .webm or .gif");
  if (options.scale < 1 || options.scale > kMostVideoScale)
    throw VideoRequestError("the scale is 1 to " + std::to_string(kMostVideoScale) + ", not " +
                            std::to_string(options.scale));
  const double length_ms = recording.last_clock_ms;
  // The negated comparison also refuses NaN. A start of 0 passes even for a session of no length,
  // for which finish still makes one picture.
  if (!(options.from_ms >= 0) || (options.from_ms > 0 && options.from_ms >= length_ms))
    throw VideoRequestError("the session is " + shortest_text(std::round(length_ms) / 1000) +
                            " s long: nothing to show from " + shortest_text(options.from_ms / 1000) + " s");
  if (options.to_ms && !(*options.to_ms > options.from_ms))
    throw VideoRequestError("the end of the stretch comes before its start");

  // Comes after the checks, so that a refused request leaves the game directory as it was.
  restore_recorded_files(recording, game.workdir);
  const std::int64_t first_frame = frame_at_or_after(options.from_ms);
  std::optional<std::int64_t> end_frame;
  // At least one frame long: 1 ms and 2 ms both give frame 1, so the end becomes 2.
  if (options.to_ms) end_frame = std::max(frame_at_or_after(*options.to_ms), first_frame + 1);
  const double total_ms = std::min(options.to_ms.value_or(length_ms), std::max(length_ms, options.from_ms)) -
                          options.from_ms;

  const auto failure = write_file_in_place(options.out, FillDescriptor([&](int fd) {
    try {
      VideoEncoder encoder(*format, fd, kShotWidth * options.scale, kShotHeight * options.scale);
      VideoMaker maker(encoder, options, game.workdir, first_frame, end_frame, total_ms, progress);
      HeadlessOptions o;
      o.write_files = false;
      o.max_time_s = std::numeric_limits<double>::infinity();
      // The replay runs from the session's beginning even for a late stretch; the maker drops what
      // comes before it.
      o.replay = &recording;
      o.replay_until_ms = options.to_ms;
      o.delivered = game.delivered;
      o.watcher = &maker;
      const HeadlessResult r = run_headless(game.workdir, "", o, game.program);
      // A replay that went its own way shows another session: none of it is kept.
      if (!r.diverged.empty()) throw ReplayDiverged(r.diverged);
      maker.finish(options.to_ms ? std::min(*options.to_ms, r.end_ms) : r.end_ms, r.screen);
      return 0;
    } catch (const EncoderError& e) {
      // A file's failure goes back as its errno, to come out as `failure` below. A library's
      // failure has no errno and leaves as an exception with its own text.
      if (e.error) return e.error;
      throw VideoWriteError("cannot write " + options.out.string() + ": " + e.what());
    }
  }));
  if (failure) throw VideoWriteError(failure->message);
}

ClipToFolder clips_as_mp4(std::optional<fs::path> delivered, std::function<int(PC&)> program) {
  return [delivered = std::move(delivered), program = std::move(program)](
             const Recording& recording, double from_ms, double to_ms, const fs::path& folder,
             const VideoProgress& progress) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw std::runtime_error("cannot make " + folder.string() + ": " + ec.message());
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    VideoOptions options;
    options.out = fresh_file_name(folder, local, ".mp4");
    options.from_ms = from_ms;
    options.to_ms = to_ms;
    const TempGameDir dir(delivered);
    write_video(recording, {dir.path(), dir.delivered(), program}, options, progress);
    return options.out;
  };
}

}  // namespace vorn
