#include "hosts/sdl/sdl_host.hpp"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "hosts/schedule.hpp"
#include "hosts/sdl/gamepad.hpp"
#include "hosts/sdl/overlay.hpp"
#include "hosts/sdl/timeline.hpp"
#include "hosts/sdl/window/display.hpp"
#include "hosts/sdl/window/hangup.hpp"
#include "hosts/sdl/window/keys.hpp"
#include "hosts/sdl/window/pause.hpp"
#include "hosts/sdl/window/presenting.hpp"
#include "hosts/sdl/window/screenshots.hpp"
#include "hosts/sdl/window/sound.hpp"
#include "hosts/theatre/theatre.hpp"
#include "hosts/theatre/theatre_run.hpp"
#include "hosts/window_layout.hpp"
#include "machine/fatal.hpp"
#include "machine/pc.hpp"
#include "texts/words.hpp"

namespace vorn {

namespace {

// How long a message of the window's stays over the picture.
constexpr double kMessageMs = 1500;
// How often a clip being made looks at the window's events and shows how far it has come.
constexpr double kClipLookMs = 50;


// While a seek races the game's run, the window looks at its events this
// often: enough for the keys and the close button, little enough for the race.
constexpr double kRacePumpMs = 40;

// The game may fall this many display frames behind its schedule before it
// starts afresh from now.
constexpr double kMaxLagFrames = 2;

}  // namespace

// The door that joins the window's rooms: the display, when to present, the
// pause, the sound, the keys, screenshots and the hangup signal, and the
// theatre's controls over them.
struct SdlHost::Impl {
  explicit Impl(const Settings& s)
      : settings(s),
        display(s),
        window(display.window()),
        renderer(display.renderer()),
        pause(s.pause_on_focus_loss),
        sound(s.volume, [this] { return flowing(); }),
        audio(sound.device()),
        sound_offset(sound.offset) {
    timing.frame_ms = display.frame_ms();
    schedule.set_max_lag(kMaxLagFrames * std::max(timing.frame_ms, 1000.0 / 60));
    SDL_StartTextInput();
  }

  Settings settings;
  Display display;
  HangupAsQuit hangup;
  SDL_Window* const window;
  SDL_Renderer* const renderer;
  // Real time starts when the window has opened.
  const Uint64 start = SDL_GetPerformanceCounter();
  const double ticks_per_ms = double(SDL_GetPerformanceFrequency()) / 1000.0;
  PresentTiming timing;
  // The presenting's own state, by the names the theatre's code reads it by.
  double& frame_ms = timing.frame_ms;
  double& last_present = timing.last_present;
  bool& must_redraw = timing.must_redraw;
  // The game's clock; its lag is set by the display's frame.
  Schedule schedule{kMaxLagFrames * 1000.0 / 60};
  PauseReasons pause;
  Overlay overlay;
  Gamepads gamepads;
  bool closed = false;
  bool replaying = false;
  // While replaying: the schedule's time minus recorded time.
  std::optional<double> replay_offset;
  WindowSound sound;
  SdlAudio* const audio;
  // What the speaker's notes are timed by, read on the audio device's thread.
  std::atomic<double>& sound_offset;

  // The theatre's run, while a recording is shown in it, and its theatre.
  TheatreRun* run = nullptr;
  Theatre* theatre = nullptr;
  double last_race_pump = -1e18;
  // Until when the controls stay (real time); while paused they stay.
  double controls_until = -1e18;
  bool controls_drawn = false;
  bool dragging = false;
  std::function<std::string(double, double, const SdlHost::ClipProgress&)> save_clip;
  std::optional<SdlHost::TheatreLeft> theatre_left;
  std::function<void()> seek_arrived;
  bool fullscreen_switched = false;
  std::function<void(std::string_view)> event_listener;

  // Real time since the window opened, in milliseconds.
  double now() const { return double(SDL_GetPerformanceCounter() - start) / ticks_per_ms; }
  // The schedule's time, running with real time and standing still in a pause.
  double flowing() const { return schedule.flowing(now()); }

  bool controls_shown(double t) const {
    return theatre && (t < controls_until || theatre->clock().paused() || dragging);
  }

  // What the window draws over the picture changed: its texts, or the
  // theatre's timeline, which moves as the session plays and goes when its
  // time is up.
  bool over_changed(double t) const {
    const bool shown = controls_shown(t);
    return overlay.changed() || shown != controls_drawn || (shown && !theatre->clock().paused());
  }

  // The next moment the window needs drawing for its own sake (a pending
  // frame, a blink, a text or the controls going), or infinity.
  double next_wake(const Screen& s, double t) {
    double own = overlay.next_expiry();
    if (theatre && t < controls_until) own = std::min(own, controls_until);
    return timing.next_wake(s, t, own, over_changed(t));
  }

  // Shows the screen when it is due (PresentTiming says when). The renderer
  // does not wait for the display, so a present costs the game only the drawing.
  void present_if_due(const Screen& s, bool keys_waiting = true) {
    if (closed) return;
    const double t = now();
    overlay.expire(t);
    if (!timing.due(s, t, keys_waiting, over_changed(t))) return;
    const bool lit = timing.lit(s, t);
    display.take_picture(s, lit);
    show_picture(t);
    timing.shown(s, lit);
  }

  // Presents the picture as it was last drawn, with what stands over it.
  void show_picture(double t) {
    const SDL_Rect dst = display.draw_picture(settings.scaling);
    overlay.draw(renderer, dst);
    controls_drawn = controls_shown(t);
    if (controls_drawn) draw_timeline(renderer, dst, *theatre, flowing(), bool(save_clip));
    display.present();
    last_present = t;
  }


  // While a seek races, the game's screen is on its way and is not shown:
  // the picture stays the one before the seek, and only the timeline
  // follows the keys and the pointer.
  void show_timeline_during_race() {
    if (closed || !must_redraw) return;
    show_picture(now());
    must_redraw = false;
  }

  void toggle_fullscreen() {
    display.toggle_fullscreen();
    must_redraw = true;
  }


  void close_window() {
    closed = true;
    if (audio) audio->stop(flowing());
    SDL_HideWindow(window);
    throw QuitRequested{};
  }

  void handle(const SDL_Event& e, PC& pc) {
    if (theatre && !closed && leaves(e)) {
      // The game may draw more on its way out; the player saw this.
      theatre_left = SdlHost::TheatreLeft{pc.screen().as_seen(), run->position(flowing())};
    }
    switch (e.type) {
      case SDL_QUIT: close_window(); break;
      case SDL_WINDOWEVENT:
        window_event(e.window.event);
        break;
      case SDL_KEYDOWN: {
        const SDL_Keycode k = e.key.keysym.sym;
        if (replaying && k == SDLK_ESCAPE) close_window();
        if (theatre && theatre_key(e.key)) break;
        const KeyMapping* mapped = mapped_key_of(e.key);
        const WindowAction action = action_of(e.key, mapped);
        if (action == WindowAction::Pause) {
          if (!e.key.repeat) pause.ask();
          break;
        }
        if (window_action(action, e.key.repeat, pc.screen())) break;
        // The game gets the key the player chose; that is what it reads,
        // and so what a recording of the session holds.
        const std::string text = mapped ? mapped->game_key : key_text_of(k, (e.key.keysym.mod & KMOD_NUM) != 0);
        if (!text.empty() && !replaying) push_key(pc, text);
        break;
      }
      case SDL_TEXTINPUT:
        // Characters come as text, so Shift, Caps Lock and the layout count.
        for (const std::string& text : typed_key_texts(e.text.text))
          if (!replaying) push_key(pc, text);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
      case SDL_MOUSEMOTION:
        if (theatre) theatre_pointer(e);
        break;
      default:
        gamepads.handle(
            e, [&](const std::string& text) { if (!replaying) push_key(pc, text); }, [&] { pause.ask(); });
        break;
    }
  }

  // Whether the event ends a showing: Esc, or the window closed.
  static bool leaves(const SDL_Event& e) {
    return e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) ||
           (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE);
  }

  // The theatre's keys; true for one of them (or V), which the window takes.
  bool theatre_key(const SDL_KeyboardEvent& key) {
    if (key.keysym.sym == SDLK_v && save_clip) {
      if (!key.repeat) save_clip_between_markers();
      return true;
    }
    // Esc leaves before it gets here, as it does outside the theatre too.
    const std::optional<TheatreCommand> c =
        theatre_command_of_key(theatre_key_name(key.keysym.sym), (key.keysym.mod & KMOD_SHIFT) != 0);
    if (!c || *c == TheatreCommand::Leave) return false;
    // Held down, only the moves go on repeating.
    const bool repeats = *c == TheatreCommand::Back || *c == TheatreCommand::Forward ||
                         *c == TheatreCommand::BackFar || *c == TheatreCommand::ForwardFar ||
                         *c == TheatreCommand::StepBack || *c == TheatreCommand::StepForward;
    if (key.repeat && !repeats) return true;
    run->command(*c, flowing());
    show_controls();
    follow_theatre_with_sound();
    return true;
  }

  // The clip is made while the window waits: the window shows how far it
  // has come, Esc stops it, and closing the window (or a signal that ends
  // the game) stops it and then closes.
  void save_clip_between_markers() {
    const auto [from, to] = theatre->markers_around(flowing());
    show_controls();
    bool stopped = false, leaving = false;
    double next_look = 0;
    const std::string said = save_clip(from, to, [&](double done_ms, double total_ms) {
      const double t = now();
      if (t < next_look) return true;
      next_look = t + kClipLookMs;
      take_hangup();
      for (SDL_Event e; SDL_PollEvent(&e);) {
        if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE))
          leaving = true;
        else if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE)
          stopped = true;
        // Everything else waits for the clip: the theatre stands still meanwhile.
      }
      if (leaving || stopped) return false;
      const int percent = total_ms > 0 ? int(std::clamp(done_ms / total_ms, 0.0, 1.0) * 100) : 0;
      overlay.show("message", {.text = "Video " + std::to_string(percent) + "%   " +
                                       std::string(say(settings.language, "Esc = annulla")),
                               .place = OverlayText::Place::Bottom});
      show_picture(t);
      return true;
    });
    if (leaving) close_window();
    tell(stopped ? std::string(say(settings.language, "Video annullato")) : said);
  }

  // The pointer takes hold of the timeline and drags the session along it.
  void theatre_pointer(const SDL_Event& e) {
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    SDL_GetRendererOutputSize(renderer, &ow, &oh);
    if (ww <= 0 || wh <= 0) return;
    // The window's points and the renderer's pixels differ on a dense display.
    const auto px = [&](int x) { return x * ow / ww; };
    const auto py = [&](int y) { return y * oh / wh; };
    const PictureRect r = picture_rect(ow, oh, settings.scaling);
    const TimelineBar bar = timeline_bar(r.x, r.y, r.w, r.h);
    show_controls();
    if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT) {
      if (!bar.holds(px(e.button.x), py(e.button.y))) return;
      dragging = true;
    } else if (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT) {
      dragging = false;
      return;
    } else if (e.type != SDL_MOUSEMOTION || !dragging) {
      return;
    }
    const int x = e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x;
    run->drag_to(bar.fraction_at(px(x)), flowing());
    follow_theatre_with_sound();
  }

  void show_controls() {
    controls_until = now() + kTheatreControlsShownMs;
    must_redraw = true;
  }

  // The sound plays only at the recorded pace, and never while a seek races:
  // a tune at four times its speed is no longer the game's tune. After a
  // seek the notes queued for the moments left behind are dropped.
  void follow_theatre_with_sound() {
    if (!run) return;
    const double t = flowing();
    sound_offset.store(t - theatre->position(t));
    if (!audio) return;
    if (run->racing()) audio->stop(-std::numeric_limits<double>::infinity());
    audio->set_paused(!run->audible());
  }

  bool sound_live() const { return !run || run->audible(); }

  // A message of the window's, drawn over the picture for a moment; a new
  // one takes the place of the one before.
  void tell(const std::string& text) {
    overlay.show("message", {.text = text, .place = OverlayText::Place::Bottom, .until_ms = now() + kMessageMs});
  }

  void change_volume(int direction) { tell(volume_message(settings.language, sound.step_volume(direction))); }

  void screenshot(const Screen& s) {
    const std::time_t secs = std::time(nullptr);
    std::tm local{};
    localtime_r(&secs, &local);
    tell(take_screenshot(s, timing.lit(s, now()), settings, local));
  }

  void push_key(PC& pc, const std::string& text) {
    pc.keyboard().push(text);
    timing.key_pushed();
  }

  void window_event(Uint8 event) {
    if (event == SDL_WINDOWEVENT_CLOSE) close_window();
    if (event == SDL_WINDOWEVENT_SIZE_CHANGED) display.note_window_size();
    pause.window_event(event);
    must_redraw = true;
  }

  // What the player's [keys] table makes of the key, or null when it keeps
  // its own meaning. A key given another meaning types no character: the
  // text SDL sends just after its key event is taken away.
  const KeyMapping* mapped_key_of(const SDL_KeyboardEvent& key) {
    const KeyMapping* mapped = mapped_key(settings.keys, SDL_GetKeyName(key.keysym.sym));
    if (!mapped) return nullptr;
    SDL_PumpEvents();
    SDL_Event next;
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 && next.type == SDL_TEXTINPUT)
      SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
    return mapped;
  }

  // The window's own action of a key: the one the [keys] table gives it
  // (none for a key given one of the game's keys), else its own.
  static WindowAction action_of(const SDL_KeyboardEvent& key, const KeyMapping* mapped) {
    if (mapped) return mapped->window;
    return window_action_of(key.keysym.sym, (key.keysym.mod & KMOD_ALT) != 0);
  }

  // Does the window's action other than the pause (volume, fullscreen,
  // screenshot); true when it was one.
  bool window_action(WindowAction action, bool repeat, const Screen& s) {
    switch (action) {
      case WindowAction::VolumeDown: change_volume(-1); return true;
      case WindowAction::VolumeUp: change_volume(+1); return true;
      case WindowAction::Fullscreen:
        if (!repeat) {
          toggle_fullscreen();
          fullscreen_switched = true;
        }
        return true;
      case WindowAction::Screenshot:
        if (!repeat) screenshot(s);
        return true;
      case WindowAction::Pause:
      case WindowAction::None: return false;
    }
    return false;
  }

  void take_hangup() { hangup.take_in(); }

  void pump(PC& pc) {
    take_hangup();
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e, pc);
    if (pause.holds() && !closed) hold_paused(pc.screen());
  }

  // The pause: the game's clock stands still and the speaker falls silent
  // until Pause again, any other key (which does nothing more), or the
  // window coming back into view (or to the foreground) when it paused by itself.
  void hold_paused(const Screen& s) {
    const bool by_player = pause.begin();
    schedule.pause(now());
    if (audio) audio->set_paused(true);
    overlay.show("pause", {.text = std::string(say(settings.language, "PAUSA")), .place = OverlayText::Place::Centre, .dim = true});
    bool going_on = false;
    while (!going_on) {
      if (closed) break;
      take_hangup();
      present_if_due(s);
      SDL_Event e;
      const double t = now();
      if (!SDL_WaitEventTimeout(&e, int(std::ceil(std::clamp(next_wake(s, t) - t, 1.0, 250.0))))) continue;
      switch (e.type) {
        case SDL_QUIT: resume(); close_window(); break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) resume();
          window_event(e.window.event);
          if (!by_player && pause.back()) going_on = true;
          break;
        case SDL_KEYDOWN:
          if (replaying && e.key.keysym.sym == SDLK_ESCAPE) {
            resume();
            close_window();
          }
          if (window_action(action_of(e.key, mapped_key_of(e.key)), e.key.repeat, s) || e.key.repeat) break;
          going_on = true;
          // The characters the key types are not the game's either.
          SDL_PumpEvents();
          SDL_FlushEvent(SDL_TEXTINPUT);
          break;
        case SDL_CONTROLLERBUTTONDOWN:
          // Any button goes on, as any key does, and types nothing.
          going_on = true;
          break;
        default:
          gamepads.handle(e, [](const std::string&) {}, [] {});
          break;
      }
    }
    pause.end();
    resume();
  }

  void resume() {
    if (!schedule.paused()) return;
    overlay.hide("pause");
    schedule.resume(now());
    if (audio) audio->set_paused(false);
  }
};

SdlHost::SdlHost(const Settings& settings) : impl_(std::make_unique<Impl>(settings)) {}

SdlHost::~SdlHost() = default;

// Whole milliseconds: enough for every wait of the game, and what a recording
// of the session stores in a byte or two.
double SdlHost::now_ms() {
  Impl& m = *impl_;
  if (m.replay_offset) return std::floor(m.flowing()) - *m.replay_offset;
  return m.schedule.now(m.now());
}

// A key read here is answered by what the game draws next, which the wait
// after it shows: a present here would only make the answer wait a frame.
// A game that polls without waiting is still shown, a frame late.
void SdlHost::poll(PC& pc) {
  Impl& m = *impl_;
  if (m.closed) return;
  if (m.run && m.run->racing()) {
    // A race shows nothing and looks at the window's events only now and then.
    const double t = m.now();
    if (t - m.last_race_pump < kRacePumpMs) return;
    m.last_race_pump = t;
    m.pump(pc);
    m.show_timeline_during_race();
    return;
  }
  m.pump(pc);
  if (m.now() - m.last_present >= 2 * m.frame_ms) m.present_if_due(pc.screen(), !pc.keyboard().empty());
}

void SdlHost::wait(PC& pc, double deadline_ms, bool wake_on_key) {
  Impl& m = *impl_;
  if (m.replaying) {
    poll(pc);
    return;
  }
  if (m.closed) {
    // No window left: time still passes for what the shutdown does, but no
    // key can come any more.
    if (wake_on_key && !pc.keyboard().empty()) return;
    if (deadline_ms == std::numeric_limits<double>::infinity()) throw QuitRequested{};
    const double left = m.schedule.real_deadline(deadline_ms) - m.now();
    if (left > 0) SDL_Delay(Uint32(std::ceil(left)));
    m.schedule.wait_ended(deadline_ms, m.now(), true);
    return;
  }
  for (;;) {
    m.pump(pc);
    if (wake_on_key && !pc.keyboard().empty()) {
      m.schedule.wait_ended(deadline_ms, m.now(), false);
      return;
    }
    m.present_if_due(pc.screen(), !pc.keyboard().empty());
    const double t = m.now();
    // The deadline is the schedule's: it comes at its time however late
    // the last wait woke.
    const double due = m.schedule.real_deadline(deadline_ms);
    if (t >= due) {
      m.schedule.wait_ended(deadline_ms, t, true);
      return;
    }
    // Sleep in the event queue until something happens or it is time.
    const double left = std::clamp(std::min(due, m.next_wake(pc.screen(), t)) - t, 0.0, 1000.0);
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, int(std::ceil(left)))) m.handle(e, pc);
  }
}

void SdlHost::speaker_note(const Note& n) {
  if (impl_->audio && impl_->sound_live()) impl_->audio->note(n);
}

void SdlHost::speaker_stop(double at_ms) {
  if (impl_->audio && impl_->sound_live()) impl_->audio->stop(at_ms);
}

void SdlHost::child_running(bool running) { impl_->sound.child_running(running, impl_->sound_live()); }

bool SdlHost::has(HostFeature f) const {
  // While the theatre races or plays at another pace than the recorded one,
  // its time is not the player's: a voice played then would hold the race
  // up for its whole length, or sound out of step.
  return f == HostFeature::VirtualTime && !impl_->sound_live();
}

void SdlHost::linger(PC& pc, double ms) {
  if (!impl_->closed) LiveHost::linger(pc, ms);
}

void SdlHost::set_replaying() { impl_->replaying = true; }

bool SdlHost::pace_to(PC& pc, double recorded_ms) {
  Impl& m = *impl_;
  if (m.closed) throw QuitRequested{};
  if (m.run) return theatre_pace_to(pc, recorded_ms);
  if (!m.replay_offset) {
    m.replay_offset = std::floor(m.flowing()) - recorded_ms;
    m.sound_offset.store(*m.replay_offset);
  }
  for (;;) {
    m.pump(pc);
    m.present_if_due(pc.screen());
    const double t = now_ms();
    if (t >= recorded_ms) return true;
    // The window's own wakes are in real time, the recording's in its own.
    const double real = m.now();
    const double until = std::min(recorded_ms - t, m.next_wake(pc.screen(), real) - real);
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, int(std::ceil(std::clamp(until, 0.0, 1000.0))))) m.handle(e, pc);
  }
}

bool SdlHost::theatre_pace_to(PC& pc, double recorded_ms) {
  Impl& m = *impl_;
  TheatreRun& run = *m.run;
  for (;;) {
    // A race looks at the window's events only now and then.
    if (run.racing())
      poll(pc);
    else
      m.pump(pc);
    const ClockAnswer answer = run.clock_read(recorded_ms, m.flowing());
    if (std::holds_alternative<Restart>(answer)) return false;
    if (std::holds_alternative<Race>(answer)) return true;
    if (run.take_arrival()) {
      m.must_redraw = true;
      m.follow_theatre_with_sound();
      if (m.seek_arrived) m.seek_arrived();
    }
    m.present_if_due(pc.screen());
    const double t = m.flowing(), due = std::get<WaitUntil>(answer).real_ms;
    if (due <= t) return true;
    // The theatre's clock is in the schedule's time, the window's own wakes in real time.
    const double real = m.now();
    const double until = std::min(due - t, m.next_wake(pc.screen(), real) - real);
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, int(std::ceil(std::clamp(until, 0.0, 250.0))))) m.handle(e, pc);
  }
}

void SdlHost::set_theatre(TheatreRun* run) {
  impl_->run = run;
  impl_->theatre = run ? &run->theatre() : nullptr;
  impl_->show_controls();
  impl_->follow_theatre_with_sound();
}

bool SdlHost::preparing(double done_fraction) {
  Impl& m = *impl_;
  if (m.closed) return false;
  m.take_hangup();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (Impl::leaves(e)) {
      m.closed = true;
      SDL_HideWindow(m.window);
      return false;
    }
    if (e.type == SDL_WINDOWEVENT) m.window_event(e.window.event);
  }
  const double t = m.now();
  if (t - m.last_present >= kRacePumpMs) {
    std::string text(say(m.settings.language, "Preparazione"));
    if (done_fraction >= 0) text += " " + std::to_string(static_cast<int>(std::min(done_fraction, 1.0) * 100)) + "%";
    m.overlay.show("preparing", {.text = text, .place = OverlayText::Place::Centre});
    m.show_picture(t);
    m.overlay.hide("preparing");
  }
  return true;
}

void SdlHost::start_run() {
  Impl& m = *impl_;
  if (!m.run) return;
  m.run->begin_run(m.flowing());
  m.follow_theatre_with_sound();
}

void SdlHost::hold_end(PC& pc) {
  Impl& m = *impl_;
  if (!m.run) return;
  if (m.closed) throw QuitRequested{};
  // A seek past the last moment the game read ends here.
  const bool raced_here = m.run->ended(m.flowing());
  m.show_controls();
  m.follow_theatre_with_sound();
  if (raced_here && m.seek_arrived) m.seek_arrived();
  for (;;) {
    m.pump(pc);
    if (std::holds_alternative<Restart>(m.run->at_end(m.flowing()))) return;
    m.present_if_due(pc.screen());
    const double real = m.now();
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, int(std::ceil(std::clamp(m.next_wake(pc.screen(), real) - real, 1.0, 250.0)))))
      m.handle(e, pc);
  }
}

const std::optional<SdlHost::TheatreLeft>& SdlHost::theatre_left() const { return impl_->theatre_left; }

void SdlHost::set_seek_listener(std::function<void()> arrived) { impl_->seek_arrived = std::move(arrived); }

void SdlHost::set_clip_saver(std::function<std::string(double from_ms, double to_ms, const ClipProgress& going_on)> save) {
  impl_->save_clip = std::move(save);
}

RememberedSettings SdlHost::remembered() const {
  Display& display = impl_->display;
  display.note_window_size();
  RememberedSettings r;
  r.window_width = display.windowed_width();
  r.window_height = display.windowed_height();
  r.fullscreen = display.fullscreen();
  if (impl_->sound.volume_changed()) r.volume = impl_->sound.volume();
  return r;
}

bool SdlHost::fullscreen_switched() const { return impl_->fullscreen_switched; }

int SdlHost::volume() const { return impl_->sound.volume(); }


bool SdlHost::closed() const { return impl_->closed; }

void SdlHost::log(std::string_view fields) {
  if (impl_->event_listener) impl_->event_listener(fields);
}

bool SdlHost::log_wanted() const { return impl_->event_listener != nullptr; }

void SdlHost::set_event_listener(std::function<void(std::string_view)> listener) {
  impl_->event_listener = std::move(listener);
}

}  // namespace vorn
