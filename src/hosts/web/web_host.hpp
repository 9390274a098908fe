// The browser page: the emulated PC drawn on a canvas, the page's keys, the
// speaker through Web Audio, the game directory in the browser's storage.
// The game's waits sleep in the page's event loop (the browser suspends the
// game's stack around them, or the build unwinds and rewinds it), so the
// game keeps its blocking style.
#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/live_host.hpp"
#include "hosts/web/web_keys.hpp"

namespace vorn {

// A recorded session shown in the theatre: while one is set, the session's
// clock, the keys and the moments are its own.
class WebTheatre {
 public:
  virtual ~WebTheatre() = default;
  // The session's clock at the page's real time; infinite while it plays
  // ahead to a place (nothing is drawn or heard then).
  virtual double position(double real_ms) = 0;
  virtual bool racing() const = 0;
  // Playing at 1×: the speaker is heard only then.
  virtual bool audible() const = 0;
  virtual void moment(SessionMoment m) = 0;
  virtual void hidden(double real_ms) = 0;
};

// The page asked for something else than the game under way (a recording to
// watch): thrown from the host's waits, so that the game ends where it is.
struct GameInterrupted {};

class WebHost : public LiveHost {
 public:
  WebHost();
  ~WebHost() override;

  double now_ms() override;
  void poll(PC& pc) override;
  void wait(PC& pc, double deadline_ms, bool wake_on_key) override;
  void speaker_note(const Note& n) override;
  void speaker_stop(double at_ms) override;
  // The page runs every program itself.
  bool has(HostFeature f) const override { return f == HostFeature::RunsPrograms; }
  // Every program is the voice player, played through the page's audio.
  void run_program(PC& pc, const std::filesystem::path& program, const std::vector<std::string>& words) override;

  // Keeps the screen shown (and blinking) for as long as the page stays open.
  [[noreturn]] void keep_showing(PC& pc);
  // Sleeps ms in the page's event loop, or until a key: while nothing plays.
  void idle(double ms);

  // From the page. A key press by its KeyboardEvent.key; true when the game
  // (or the pause) took it, so that the browser doesn't act on it as well.
  bool key_down(std::string_view key, bool ctrl);
  // A key as the page's keys or a gamepad give it; true when it was taken.
  bool take(const PageKeyText& key);
  // The tab went out of sight (the game pauses) or came back (a pause that
  // hiding began ends; one the player asked for stays).
  void set_hidden(bool hidden);
  // The player tapped the paused picture.
  void resume();
  // The page's animation frame: the newest picture goes on the canvas.
  void show_frame();

  // The next wait ends the game under way with GameInterrupted.
  void interrupt();

  // The theatre, or nullptr for the live game.
  void set_theatre(WebTheatre* theatre);
  // Sleeps in the page's event loop (drawing, sound and keys go on) until
  // the page's real time reaches real_ms, or a little while at most: the
  // theatre looks again at what its controls asked meanwhile.
  void sleep_until(double real_ms);
  // The sound starts again from the theatre's position; `clear` forgets the
  // notes already queued (a new run of the replay).
  void restart_sound(bool clear);
  double real_ms() const;
  void moment(SessionMoment m) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorn
