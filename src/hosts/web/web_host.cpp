#include "hosts/web/web_host.hpp"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <system_error>

#include "formats/voc.hpp"
#include "hosts/schedule.hpp"
#include "hosts/screenshot.hpp"
#include "hosts/synth.hpp"
#include "hosts/web/web_keys.hpp"
#include "machine/keyboard.hpp"
#include "machine/pc.hpp"
#include "machine/screen.hpp"

namespace fs = std::filesystem;

// What the page does for the host (the page's script defines Module.vorn).
// clang-format off
// Rows top to top + rows - 1 of the width × height picture at rgba changed.
// The page keeps its view of the picture where the game keeps it, so that
// only the changed rows are copied, once, onto the canvas.
EM_JS(void, page_show, (const std::uint8_t* rgba, int width, int height, int top, int rows), {
  Module.vorn.show(HEAPU8.buffer, rgba, width, height, top, rows);
});
// The audio output's clock in seconds, or -1 while it does not play (before
// the first key or tap, and during a pause), or -2 while it rests after a
// silence or wakes from it (page_audio_wake wakes it).
EM_JS(double, page_audio_time, (), { return Module.vorn.audioTime(); });
EM_JS(void, page_audio_wake, (), { Module.vorn.audioWake(); });
EM_JS(int, page_audio_rate, (), { return Module.vorn.audioRate(); });
// Mono samples (-32768 to 32767) at rate, to be heard from the audio clock's
// frame on; the page's audio brings them to its own rate.
EM_JS(void, page_audio_play, (const std::int16_t* samples, int count, int rate, double frame), {
  Module.vorn.audioPlay(HEAP16.subarray(samples >> 1, (samples >> 1) + count), rate, frame);
});
EM_JS(void, page_audio_cut, (), { Module.vorn.audioCut(); });
EM_JS(void, page_paused, (int paused), { Module.vorn.paused(paused); });
EM_JS(int, page_hidden, (), { return document.hidden ? 1 : 0; });
EM_JS(void, page_moment, (const char* name), { Module.vorn.moment(UTF8ToString(name)); });
// The picture changed: the next animation frame puts the newest one on the
// canvas (one request stands for any number of changes before it comes).
EM_JS(void, page_frame_wanted, (), {
  Module.vorn.frameWanted = requestAnimationFrame(() => Module._vorn_frame());
});
EM_JS(void, page_frame_unwanted, (), { cancelAnimationFrame(Module.vorn.frameWanted); });
// Sleeps in the page's event loop for ms, or with by_frame until the next
// animation frame, whose callback the game then runs in; or until a key or
// the page being left wakes the game (Module.vorn.wake): the game takes a
// key in the key's own turn of the page, and writes what it brings (a name
// in the high-score table) before the page can go. Gives 1 when an
// animation frame ended it. The game goes on in the promise jobs of the turn
// that woke it, so one woken by a frame draws in that frame. (The page
// suspends the game's stack on the promise, or unwinds it where the browser
// cannot suspend WebAssembly: Module.vorn.suspend.)
EM_JS(int, page_sleep, (double ms, int by_frame), {
  return Module.vorn.suspend(() => new Promise((wakeUp) => {
    let timer = 0, frame = 0, woken = false;
    const wake = (how) => {
      if (woken) return;
      woken = true;
      // Only what did not end the sleep is called off.
      if (timer) clearTimeout(timer);
      if (frame) cancelAnimationFrame(frame);
      if (Module.vorn.wake === early) Module.vorn.wake = null;
      wakeUp(how);
    };
    // A key wakes the game while the game's own code takes it: the game
    // goes on once that code has returned.
    const early = () => queueMicrotask(() => wake(0));
    if (by_frame) {
      frame = requestAnimationFrame(() => {
        frame = 0;
        wake(1);
      });
    } else {
      timer = setTimeout(() => {
        timer = 0;
        wake(0);
      }, ms);
    }
    Module.vorn.wake = early;
  }));
});
EM_JS(void, page_wake, (), { if (Module.vorn.wake) Module.vorn.wake(); });
// clang-format on

namespace vorn {

namespace {

// A wait sleeps at most this long while the speaker has something to play,
// so that its samples flow; with nothing to play, a wait sleeps until its
// time, a key or the next blink, but wakes at least this often.
constexpr double kLongestSleepMs = 20;
constexpr double kLongestQuietSleepMs = 1000;
// Further behind its schedule than this (the tab was throttled, the machine
// stalled), the game starts afresh from now instead of racing to catch up.
constexpr double kMostLagMs = 250;
// A wait this short sleeps until the next animation frame while the page is
// seen: the game's steps come in the frame's own turn, which draws them,
// instead of each with a timer of its own.
constexpr double kFrameSleepMs = 20;
// A game that works without waiting still gives the page its turn this often.
constexpr double kYieldEveryMs = 12;
// A replay playing ahead to a place gives the page its turn this often, so
// that the controls answer meanwhile.
constexpr double kRaceYieldEveryMs = 50;
// The speaker is heard this long after its host time: long enough for the
// page's event loop to hand over each piece before it is due.
constexpr double kAudioLatencyS = 0.08;
// The speaker is rendered this far behind the schedule's running time.
constexpr double kAudioBehindMs = 30;
// What the page says of its audio clock while the output rests.
constexpr double kAudioResting = -2;
// How far the audio may drift from its place before it is put back (only
// while the speaker is silent, so nothing is heard).
constexpr double kAudioDriftS = 0.012;

WebHost* the_host = nullptr;

// The palette as the canvas takes a pixel: red, green, blue and opacity
// bytes in that order, which WebAssembly (always little-endian) stores as
// one word with red lowest; and as it takes two pixels side by side, the
// left one's colour number in the low four bits of the index.
const std::array<std::uint32_t, 16> kRgbaWords = [] {
  std::array<std::uint32_t, 16> words{};
  for (std::size_t i = 0; i < words.size(); ++i)
    words[i] = std::uint32_t(kPalette[i].r) | std::uint32_t(kPalette[i].g) << 8 | std::uint32_t(kPalette[i].b) << 16 |
               std::uint32_t(255) << 24;
  return words;
}();
const std::array<std::uint64_t, 256> kRgbaPairs = [] {
  std::array<std::uint64_t, 256> pairs{};
  for (std::size_t i = 0; i < pairs.size(); ++i)
    pairs[i] = kRgbaWords[i & 15] | std::uint64_t(kRgbaWords[i >> 4]) << 32;
  return pairs;
}();

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

struct WebHost::Impl {
  double start = emscripten_get_now();
  // The game's clock, which stands still while it is paused.
  Schedule schedule{kMostLagMs};
  // A pause the player asked for lasts until a key or a tap; one that hiding
  // the tab began ends when the tab comes back, as the window does.
  bool paused_by_player = false;
  double last_yield = 0;
  WebTheatre* theatre = nullptr;

  std::deque<std::string> typed;

  // The machine whose screen the next animation frame shows, whether its
  // screen has something new to show, and whether a frame has been asked
  // for it.
  PC* machine = nullptr;
  bool frame_wanted = false;
  bool frame_asked = false;
  // Whether the game runs in an animation frame's callback (its sleep ended
  // with the frame).
  bool in_frame = false;
  std::uint64_t shown_version = 0;
  bool shown_blink_on = true;
  // Whether blinking text is lit, as of the game's last look at the clock.
  bool lit = true;
  // The picture on the canvas as the canvas takes it (one word of red,
  // green, blue and opacity bytes a pixel), with the screen it came from;
  // and a row drawn anew, in palette indexes.
  std::vector<std::uint32_t> shown_rgba;
  std::uint64_t shown_serial = 0;
  std::vector<std::uint8_t> row;

  // The speaker: samples numbered from the first, sample k at host time
  // k * 1000 / rate, heard at audio frame k + frame_offset.
  std::optional<Synth> synth;
  std::int64_t next_sample = 0;
  std::optional<std::int64_t> frame_offset;
  std::vector<std::int16_t> samples;
  bool last_ended_silent = true;

  double raw() const { return emscripten_get_now() - start; }
  double now() { return theatre ? theatre->position(raw()) : schedule.now(raw()); }
  bool paused() const { return schedule.paused(); }

  void pause(bool by_player) {
    if (paused()) return;
    paused_by_player = by_player;
    schedule.pause(raw());
    page_paused(1);
  }

  void unpause() {
    if (!paused()) return;
    schedule.resume(raw());
    page_paused(0);
  }


  bool changed(const Screen& s) const {
    return s.serial() != shown_serial || s.version() != shown_version || lit != shown_blink_on;
  }

  // Drawing is the animation frame's: the game only says that there is
  // something new to show.
  void ask_frame(PC& pc) {
    machine = &pc;
    // A race plays ahead unseen: the picture shows where it ends.
    if (theatre && theatre->racing()) return;
    const Screen& s = pc.screen();
    lit = !s.graphics() && s.any_blink() ? blink_lit(now()) : true;
    frame_wanted = changed(s);
  }

  // In the animation frame: the screen as it stands now, if it changed.
  void present() {
    frame_asked = false;
    frame_wanted = false;
    if (!machine || (theatre && theatre->racing())) return;
    const Screen& s = machine->screen();
    if (!changed(s)) return;
    const std::size_t w = static_cast<std::size_t>(s.pixel_width());
    // Another screen (a replay's new run), another width or the blink: all of it.
    const bool all = s.serial() != shown_serial || lit != shown_blink_on || shown_rgba.size() != w * Screen::kHeight;
    shown_rgba.resize(w * Screen::kHeight);
    row.resize(w);
    // Only the rows that changed go to the canvas: a lane step moves one
    // lane's band, the arrow or the time bar. A row drawn again as it was
    // stays.
    int top = Screen::kHeight, end = 0;
    for (int y = 0; y < Screen::kHeight; ++y) {
      if (!all && s.row_version(y) <= shown_version) continue;
      render_indexed_row(s, lit, y, row.data());
      // One pass writes the row's words over the shown ones, two pixels at
      // a time (a row is whole characters wide), and finds whether any of
      // them changed.
      std::uint32_t* shown = shown_rgba.data() + std::size_t(y) * w;
      std::uint64_t differs = 0;
      for (std::size_t x = 0; x < w; x += 2) {
        const std::uint64_t pair = kRgbaPairs[(row[x] & 15) | (row[x + 1] & 15) << 4];
        std::uint64_t was;
        std::memcpy(&was, shown + x, sizeof was);
        differs |= was ^ pair;
        std::memcpy(shown + x, &pair, sizeof pair);
      }
      if (!all && differs == 0) continue;
      top = std::min(top, y);
      end = y + 1;
    }
    if (top < end)
      page_show(reinterpret_cast<const std::uint8_t*>(shown_rgba.data()), int(w), Screen::kHeight, top, end - top);
    shown_version = s.version();
    shown_blink_on = lit;
    shown_serial = s.serial();
  }

  // Renders the speaker up to a moment just behind the schedule's running
  // time (the game queues its notes at its own time, which may be a little
  // behind) and hands it to the page.
  void feed_audio() {
    if (!synth || paused() || (theatre && !theatre->audible())) return;
    const int rate = synth->rate();
    const double t = (theatre ? theatre->position(raw()) : schedule.flowing(raw())) - kAudioBehindMs;
    const auto upto = static_cast<std::int64_t>(std::floor(t * rate / 1000.0));
    if (upto <= next_sample) return;
    const std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(upto - next_sample, rate));
    // Silence is what the page's audio plays by itself.
    if (synth->idle(double(next_sample + std::int64_t(count)) * 1000.0 / rate)) {
      last_ended_silent = true;
      next_sample += static_cast<std::int64_t>(count);
      return;
    }
    const double audio_s = page_audio_time();
    if (audio_s == kAudioResting) {
      // The sound waits for the output to wake, unless that takes too long.
      page_audio_wake();
      frame_offset.reset();
      if (upto - next_sample < std::int64_t(kAudioLatencyS * rate)) return;
    }
    samples.resize(count);
    synth->render(double(next_sample) * 1000.0 / rate, samples);
    if (audio_s < 0) {
      // Nothing to hear it yet: the notes pass by their times all the same.
      frame_offset.reset();
    } else {
      // The frame that plays the sample of host time now, one latency ahead.
      const auto wanted = static_cast<std::int64_t>(std::llround((audio_s + kAudioLatencyS) * rate)) - upto;
      const double first_s = double(next_sample + frame_offset.value_or(wanted)) / rate;
      const bool late = first_s < audio_s + 0.004;
      const bool drifted = std::fabs(double(frame_offset.value_or(wanted) - wanted)) / rate > kAudioDriftS;
      // Silence at the head of this piece, which a move may lengthen or take.
      const std::size_t lead = static_cast<std::size_t>(
          std::find_if(samples.begin(), samples.end(), [](std::int16_t v) { return v != 0; }) - samples.begin());
      std::size_t skip = 0;
      if (!frame_offset || late) {
        frame_offset = wanted;
      } else if (drifted && wanted > *frame_offset) {
        // Later: more silence between two silent stretches.
        if (last_ended_silent && lead > 0) frame_offset = wanted;
      } else if (drifted) {
        // Earlier: the piece starts where the last one ends, without the
        // silence the move takes, so nothing queued is played over.
        const auto shift = static_cast<std::size_t>(*frame_offset - wanted);
        if (lead >= shift) {
          skip = shift;
          frame_offset = wanted;
        }
      }
      if (std::any_of(samples.begin() + std::ptrdiff_t(skip), samples.end(), [](std::int16_t v) { return v != 0; }))
        page_audio_play(samples.data() + skip, int(count - skip), rate,
                        double(next_sample + std::int64_t(skip) + *frame_offset));
    }
    last_ended_silent = samples.back() == 0;
    next_sample += static_cast<std::int64_t>(count);
  }

  void deliver(PC& pc) {
    while (!typed.empty()) {
      pc.keyboard().push(std::move(typed.front()));
      typed.pop_front();
    }
  }

  // Sleeps in the page's event loop: keys, drawing and audio go on
  // meanwhile, and a key ends the sleep. by_frame: at most until the next
  // animation frame (while the page is seen). The game's steps after a
  // sleep that a frame ended are drawn in that frame (the browser draws it
  // once the promise jobs of its callbacks are done, and the game goes on in
  // one); elsewhere the next frame draws them.
  void sleep(double ms, bool by_frame = false) {
    by_frame = by_frame && !page_hidden();
    if (frame_wanted) {
      if (in_frame) {
        present();
      } else if (by_frame) {
        // The frame that ends the sleep draws, after the game's step in it:
        // one put on the canvas a frame.
        if (frame_asked) page_frame_unwanted();
        frame_asked = false;
      } else if (!frame_asked) {
        frame_asked = true;
        page_frame_wanted();
      }
    }
    in_frame = page_sleep(std::max(0.0, std::ceil(ms)), by_frame ? 1 : 0) == 1;
    last_yield = raw();
  }

  // How long a wait may sleep before it looks again.
  double longest_sleep(const Screen& s) {
    if (synth && !synth->idle(std::numeric_limits<double>::infinity())) return kLongestSleepMs;
    if (s.graphics() || !s.any_blink()) return kLongestQuietSleepMs;
    const double t = now();
    return std::min(kLongestQuietSleepMs, (std::floor(t / kTextBlinkMs) + 1) * kTextBlinkMs - t);
  }

  // The page asked for the game under way to end (a recording to watch):
  // it ends where it stands, its pause with it.
  bool interrupt_asked = false;
  void end_if_interrupted() {
    if (!interrupt_asked) return;
    interrupt_asked = false;
    unpause();
    // The game's machine ends with it: no frame may look at it after.
    machine = nullptr;
    throw GameInterrupted{};
  }

  // While paused, the game goes nowhere; the page shows "PAUSA" over the picture.
  void hold_while_paused(PC& pc) {
    while (paused()) {
      end_if_interrupted();
      typed.clear();
      ask_frame(pc);
      sleep(50);
    }
  }

  void service(PC& pc) {
    hold_while_paused(pc);
    deliver(pc);
    ask_frame(pc);
    feed_audio();
  }

};

WebHost::WebHost() : impl_(std::make_unique<Impl>()) {
  the_host = this;
  const int rate = page_audio_rate();
  if (rate > 0) impl_->synth.emplace(rate);
  // A page opened behind other tabs starts paused.
  if (page_hidden()) set_hidden(true);
}

WebHost::~WebHost() { the_host = nullptr; }

double WebHost::now_ms() { return impl_->now(); }

void WebHost::poll(PC& pc) {
  Impl& m = *impl_;
  m.end_if_interrupted();
  m.service(pc);
  const bool racing = m.theatre && m.theatre->racing();
  if (m.raw() - m.last_yield >= (racing ? kRaceYieldEveryMs : kYieldEveryMs)) {
    m.sleep(0);
    m.service(pc);
  }
}

void WebHost::wait(PC& pc, double deadline_ms, bool wake_on_key) {
  Impl& m = *impl_;
  // A replay's waits end at once: its readings of the clock pace it.
  if (m.theatre) {
    poll(pc);
    return;
  }
  for (;;) {
    m.end_if_interrupted();
    m.service(pc);
    if (wake_on_key && !pc.keyboard().empty()) {
      m.schedule.wait_ended(deadline_ms, m.raw(), false);
      return;
    }
    const double real = m.raw(), until = m.schedule.real_deadline(deadline_ms);
    if (real >= until) {
      m.schedule.wait_ended(deadline_ms, real, true);
      return;
    }
    const double ms = std::clamp(until - real, 1.0, m.longest_sleep(pc.screen()));
    m.sleep(ms, ms <= kFrameSleepMs);
  }
}

void WebHost::interrupt() { impl_->interrupt_asked = true; }

void WebHost::set_theatre(WebTheatre* theatre) {
  impl_->theatre = theatre;
  // The theatre's runs and the game each have a machine of their own, which
  // ends with them: no frame may look at the one before.
  impl_->machine = nullptr;
  // The notes queued on one clock mean nothing on the other.
  restart_sound(true);
}

void WebHost::sleep_until(double real_ms) {
  Impl& m = *impl_;
  m.sleep(std::clamp(real_ms - m.raw(), 1.0, kLongestSleepMs));
}

void WebHost::restart_sound(bool clear) {
  Impl& m = *impl_;
  if (!m.synth) return;
  // The sound of the place left, already given to the page, is not heard.
  page_audio_cut();
  if (clear) m.synth.emplace(m.synth->rate());
  const double from = m.theatre ? m.theatre->position(m.raw()) : m.schedule.flowing(m.raw());
  // Playing ahead there is no place yet: the end of the race starts the sound again.
  if (!std::isfinite(from)) return;
  m.next_sample = static_cast<std::int64_t>(std::floor(from * m.synth->rate() / 1000.0));
  m.frame_offset.reset();
}

double WebHost::real_ms() const { return impl_->raw(); }

void WebHost::moment(SessionMoment moment) {
  if (impl_->theatre)
    impl_->theatre->moment(moment);
  else
    page_moment(session_moment_name(moment));
}

void WebHost::speaker_note(const Note& n) {
  if (impl_->synth) impl_->synth->add(n);
}

void WebHost::speaker_stop(double at_ms) {
  if (impl_->synth) impl_->synth->stop(at_ms);
}

void WebHost::run_program(PC& pc, const fs::path& program, const std::vector<std::string>& words) {
  Impl& m = *impl_;
  const std::string name_of_program = lowered(program.stem().string());
  bool quiet = false;
  std::string voice;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& a = words[i];
    if (a.size() > 1 && (a[0] == '/' || a[0] == '-')) {
      if (lowered(a) == "/q" || lowered(a) == "-q") quiet = true;
    } else if (voice.empty()) {
      voice = a;
    }
  }
  if (!quiet) pc.print_text("vorn voice player 1.0 - Creative Voice Files through the sound device");
  if (voice.empty()) {
    pc.print_text(name_of_program + ": no voice named (vplay /q NAME plays NAME.voc)");
    return;
  }
  const fs::path file = find_voice_file(pc.workdir(), voice);
  std::error_code ec;
  std::ifstream in(file, std::ios::binary);
  if (!fs::is_regular_file(file, ec) || !in) {
    pc.print_text(name_of_program + ": cannot read " + file.filename().string());
    return;
  }
  const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  const VocSound sound = parse_voc(bytes);
  // The whole voice goes to the page at once, each stretch at its own rate
  // and in its own time; the game waits until it has been heard.
  const double seconds = sound.seconds();
  const bool heard = m.synth && (!m.theatre || m.theatre->audible());
  double audio_s = page_audio_time();
  // A resting output wakes first (a few milliseconds).
  for (const double given_up = m.raw() + 250; heard && audio_s == kAudioResting && m.raw() < given_up;
       audio_s = page_audio_time()) {
    page_audio_wake();
    pc.host_wait(now_ms() + 5, false);
  }
  if (heard && audio_s >= 0) {
    const int rate = m.synth->rate();
    double frame = std::ceil((audio_s + kAudioLatencyS) * rate);
    for (const VocSegment& g : sound.segments) {
      if (!g.samples.empty()) page_audio_play(g.samples.data(), int(g.samples.size()), g.rate, frame);
      frame += double(g.length()) * rate / g.rate;
    }
  }
  const double end = now_ms() + seconds * 1000 + kAudioLatencyS * 1000;
  while (now_ms() < end) pc.host_wait(end, false);
  if (!sound.error.empty()) pc.print_text(name_of_program + ": " + file.filename().string() + ": " + sound.error);
}

void WebHost::keep_showing(PC& pc) {
  for (;;) {
    pc.keyboard().clear();
    wait(pc, now_ms() + 1000, false);
  }
}

void WebHost::idle(double ms) { page_sleep(ms, 0); }

bool WebHost::key_down(std::string_view key, bool ctrl) { return take(page_key_text(key, ctrl)); }

bool WebHost::take(const PageKeyText& k) {
  Impl& m = *impl_;
  // In the theatre the keys are the theatre's own, and a gamepad has none there.
  if (m.theatre) return false;
  if (m.paused()) {
    // Any key ends the pause, and does nothing more.
    if (k.kind != PageKey::None) m.unpause();
    return k.kind != PageKey::None;
  }
  switch (k.kind) {
    case PageKey::Pause: m.pause(true); return true;
    case PageKey::Game:
      m.typed.push_back(k.text);
      page_wake();
      return true;
    case PageKey::None: return false;
  }
  return false;
}

void WebHost::set_hidden(bool hidden) {
  if (impl_->theatre) {
    if (hidden) impl_->theatre->hidden(impl_->raw());
    return;
  }
  if (hidden)
    impl_->pause(false);
  else if (!impl_->paused_by_player)
    impl_->unpause();
  page_wake();
}

void WebHost::resume() {
  impl_->unpause();
  page_wake();
}

void WebHost::show_frame() { impl_->present(); }

}  // namespace vorn

// The page's calls.
extern "C" {

EMSCRIPTEN_KEEPALIVE int vorn_key_down(const char* key, int ctrl) {
  return vorn::the_host && vorn::the_host->key_down(key, ctrl != 0) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void vorn_pad_button(int index) {
  if (vorn::the_host) vorn::the_host->take(vorn::pad_button_text(index));
}

EMSCRIPTEN_KEEPALIVE int vorn_pad_stick(int axis, double lean, int held) {
  vorn::PageKeyText typed;
  const int now = vorn::pad_stick_direction(axis, lean, held, typed);
  if (vorn::the_host && typed.kind != vorn::PageKey::None) vorn::the_host->take(typed);
  return now;
}

EMSCRIPTEN_KEEPALIVE void vorn_frame() {
  if (vorn::the_host) vorn::the_host->show_frame();
}

EMSCRIPTEN_KEEPALIVE void vorn_set_hidden(int hidden) {
  if (vorn::the_host) vorn::the_host->set_hidden(hidden != 0);
}

EMSCRIPTEN_KEEPALIVE void vorn_resume() {
  if (vorn::the_host) vorn::the_host->resume();
}

EMSCRIPTEN_KEEPALIVE void vorn_interrupt() {
  if (vorn::the_host) vorn::the_host->interrupt();
}

}  // extern "C"
