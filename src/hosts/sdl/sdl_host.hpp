// The window: the emulated PC shown at 4:3 in a resizable SDL window, with
// the keyboard, the real clock and the speaker through the audio device.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/live_host.hpp"
#include "hosts/sdl/window/no_display.hpp"
#include "hosts/settings.hpp"
#include "machine/screen.hpp"

namespace vorn {

class TheatreRun;

class SdlHost : public LiveHost {
 public:
  // Opens the window as the settings say (size, fullscreen, scaling,
  // volume, where screenshots go); throws NoDisplay.
  explicit SdlHost(const Settings& settings = {});
  ~SdlHost() override;

  double now_ms() override;
  void poll(PC& pc) override;
  void wait(PC& pc, double deadline_ms, bool wake_on_key) override;
  void speaker_note(const Note& n) override;
  void speaker_stop(double at_ms) override;
  // The audio device is let go while a child program runs (it plays the voices).
  void child_running(bool running) override;
  bool has(HostFeature f) const override;

  // A closed window has no screen left to keep in view.
  void linger(PC& pc, double ms) override;

  // Showing a recording: the keys typed are not the game's (the window's
  // close button and Esc end the showing), waits end at once, and the pace is
  // set by pace_to, which lets real time catch up with each recorded clock
  // value. False when the theatre ends the game's run there for another: the
  // replay's recording is used up for this run.
  void set_replaying();
  bool pace_to(PC& pc, double recorded_ms);

  // The theatre: a recording shown with its controls (after set_replaying).
  // pace_to then does what the theatre's run answers each reading (race on
  // silent and unseen, wait for its time, or end the run for a new one) and
  // carries out its keys and the pointer on its timeline. run must outlive
  // the showing.
  void set_theatre(TheatreRun* run);
  // While a recording is made ready for the theatre (a quiet pass over all
  // of it, which a long session takes seconds for): the window says how far
  // it has come (a fraction, or below 0 when that is not known) and answers
  // its events; false once the player left (Esc, the window closed,
  // SIGTERM), and the window is then closed.
  bool preparing(double done_fraction);
  // A run of the game begins from the recording's start: it races to where
  // the theatre stands, unless that is the start.
  void start_run();
  // The recording has ended: its last screen stays, with the controls,
  // until the player seeks into it (it returns, and a new run must begin)
  // or leaves (QuitRequested).
  void hold_end(PC& pc);
  // What the theatre showed when the player left it (Esc, or the window
  // closed), and the moment it stood at; nothing before that.
  struct TheatreLeft {
    Screen screen;
    double position_ms = 0;
  };
  const std::optional<TheatreLeft>& theatre_left() const;
  // Told each time a seek has brought the game's run to the moment asked
  // for, before that moment is shown (a harness times the seeks by it).
  void set_seek_listener(std::function<void()> arrived);
  // What V does in the theatre: saves the stretch from_ms to to_ms of the
  // session and says what became of it, in a line for the window to show,
  // telling `going_on` how far it has come (in ms of how many) many times a
  // second, and stopping without a file when it answers false. Without it
  // V does nothing.
  using ClipProgress = std::function<bool(double done_ms, double total_ms)>;
  void set_clip_saver(std::function<std::string(double from_ms, double to_ms, const ClipProgress& going_on)> save);

  // The loudness of what the audio device plays, 0 (silence) to 100.
  int volume() const;
  // The window was closed: by the player, or by a signal that ends the game.
  bool closed() const;

  // What the window remembers for the next run: its size out of fullscreen,
  // whether it is fullscreen, and the volume when the player changed it.
  RememberedSettings remembered() const;
  // The player switched between fullscreen and the window in this run (F11,
  // Alt+Enter), so that what remembered() says of it is the player's choice.
  bool fullscreen_switched() const;

  // Hears the game's events (what the harness would log), e.g. to notice a
  // session worth keeping.
  void log(std::string_view fields) override;
  // Only a listener hears the events: without one they are not even worded.
  bool log_wanted() const override;
  void set_event_listener(std::function<void(std::string_view)> listener);

 private:
  bool theatre_pace_to(PC& pc, double recorded_ms);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorn
