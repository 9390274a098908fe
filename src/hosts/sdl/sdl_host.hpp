// The window: the emulated PC shown at 4:3 in a resizable SDL window, with
// the keyboard, the real clock and the speaker through the audio device.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "hosts/settings.hpp"
#include "machine/host.hpp"

namespace vorn {

// No display to open a window on (the message says why).
struct NoDisplay : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class SdlHost : public Host {
 public:
  // Opens the window as the settings say (size, fullscreen, scaling,
  // volume, where screenshots go); throws NoDisplay.
  explicit SdlHost(const Settings& settings = {});
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  double now_ms() override;
  TimeOfDay time_of_day() override;
  void poll(PC& pc) override;
  void wait(PC& pc, double deadline_ms, bool wake_on_key) override;
  void speaker_note(const Note& n) override;
  void speaker_stop(double at_ms) override;
  // The audio device is let go while a child program runs (it plays the voices).
  void child_running(bool running) override;

  // Keeps the last screen in view until a key comes or ms have passed.
  void linger(PC& pc, double ms);
  // The player closed the window.
  bool closed() const;

  // Showing a recording: the keys typed are not the game's (the window's
  // close button and Esc end the showing), waits end at once, and the pace is
  // set by pace_to, which lets real time catch up with each recorded clock value.
  void set_replaying();
  void pace_to(PC& pc, double recorded_ms);

  // The game also pauses while the window is in the background (it always
  // does while minimised or hidden), and goes on when it comes back.
  void set_pause_on_focus_loss(bool on);

  // The loudness of what the audio device plays, 0 (silence) to 100.
  void set_volume(int volume);
  int volume() const;

  // What the window remembers for the next run: its size out of fullscreen,
  // whether it is fullscreen, and the volume when the player changed it.
  RememberedSettings remembered() const;

  // Hears the game's events (what the harness would log), e.g. to notice a
  // session worth keeping.
  void log(std::string_view fields) override;
  void set_event_listener(std::function<void(std::string_view)> listener);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorn
