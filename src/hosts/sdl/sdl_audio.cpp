#include "hosts/sdl/sdl_audio.hpp"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "hosts/sdl/quiet_errors.hpp"
#include "hosts/synth.hpp"
#include "hosts/volume.hpp"

namespace vorn {

namespace {

constexpr int kRate = 44100;
constexpr int kBufferSamples = 512;  // 11.6 ms a buffer
// The device plays a buffer that ends this long before the moment it is
// filled, so that a tone queued "now" is never missed.
constexpr double kLeadMs = 5.0;
// How far the device's clock may wander from the host's before it is put
// right again (only ever while the speaker is silent, so nothing is heard).
constexpr double kAheadMs = 2.0;
constexpr double kBehindMs = 12.0;

}  // namespace

// The device asks for samples on a thread of its own. Its sample clock is
// mapped onto the host's clock: each buffer covers the host time just before
// it is filled, so the notes are heard one buffer (about 25 ms) after their
// time, at their lengths to the sample.
struct SdlAudio::Impl {
  std::function<double()> now_ms;
  SDL_AudioDeviceID device = 0;
  bool subsystem = false;
  std::optional<Synth> synth;
  double next_ms = 0;  // host time of the next sample to render
  bool started = false;
  bool released = false;  // closed for a child program, to be opened again
  bool told = false;      // the player has heard that vorn plays silently
  std::atomic<int> volume{kVolumeMax};
  std::atomic<float> gain{1.0f};
  std::atomic<bool> paused{false};

  // Opens the default device and starts it; the first buffer it asks for
  // ties its sample clock to the host's clock again.
  bool open(std::string& why) {
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kBufferSamples;
    want.callback = &Impl::fill;
    want.userdata = this;
    SDL_AudioSpec have{};
    {
      const QuietErrors quiet;
      device = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                   SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
      if (!device) why = SDL_GetError();
    }
    if (!device) return false;
    // A device opened again at another rate (the queue is empty then: vorn
    // waits for its child programs) gets a synthesizer of its rate.
    if (!synth || synth->rate() != have.freq) synth.emplace(have.freq);
    started = false;
    SDL_PauseAudioDevice(device, 0);
    return true;
  }

  void say_silent(const std::string& why) {
    if (told) return;
    told = true;
    std::fprintf(stderr, "vorn: no audio device (%s); playing silently\n", why.empty() ? "none found" : why.c_str());
  }

  static void fill(void* user, Uint8* stream, int len) {
    auto& m = *static_cast<Impl*>(user);
    const std::span out(reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(len) / 2);
    if (m.paused.load()) {
      std::fill(out.begin(), out.end(), std::int16_t(0));
      return;
    }
    const double buffer_ms = out.size() * 1000.0 / m.synth->rate();
    const double wanted = m.now_ms() - kLeadMs - buffer_ms;
    if (!m.started || (m.synth->idle(m.next_ms) && (m.next_ms > wanted + kAheadMs || m.next_ms < wanted - kBehindMs))) {
      m.next_ms = wanted;
      m.started = true;
    }
    m.synth->render(m.next_ms, out);
    apply_volume(out, m.gain.load(std::memory_order_relaxed));
    m.next_ms += buffer_ms;
  }
};

SdlAudio::SdlAudio(std::function<double()> now_ms) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.now_ms = std::move(now_ms);
  std::string why;
  {
    const QuietErrors quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
      why = SDL_GetError();
    else
      m.subsystem = true;
  }
  if (m.subsystem) m.open(why);
  // The queue keeps its time by the clock all the same.
  if (!m.device) m.say_silent(why);
}

SdlAudio::~SdlAudio() {
  if (impl_->device) SDL_CloseAudioDevice(impl_->device);
  if (impl_->subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudio::ok() const { return impl_->device != 0; }

void SdlAudio::note(const Note& n) {
  Impl& m = *impl_;
  if (!m.synth) return;
  // Waveforms are built here, not on the device's thread.
  m.synth->prepare(n.hz);
  if (m.device) SDL_LockAudioDevice(m.device);
  m.synth->add(n);
  if (m.device) SDL_UnlockAudioDevice(m.device);
}

void SdlAudio::stop(double at_ms) {
  Impl& m = *impl_;
  if (!m.synth) return;
  if (m.device) SDL_LockAudioDevice(m.device);
  m.synth->stop(at_ms);
  if (m.device) SDL_UnlockAudioDevice(m.device);
}

void SdlAudio::set_volume(int volume) {
  impl_->volume = std::clamp(volume, 0, kVolumeMax);
  impl_->gain = volume_gain(impl_->volume);
}

int SdlAudio::volume() const { return impl_->volume; }

void SdlAudio::set_paused(bool paused) { impl_->paused.store(paused); }

void SdlAudio::release() {
  Impl& m = *impl_;
  if (!m.device) return;
  // Waits for the device's thread to finish its buffer.
  SDL_CloseAudioDevice(m.device);
  m.device = 0;
  m.released = true;
}

void SdlAudio::reacquire() {
  Impl& m = *impl_;
  if (!m.released) return;
  m.released = false;
  std::string why;
  if (!m.open(why)) m.say_silent(why);
}

}  // namespace vorn
