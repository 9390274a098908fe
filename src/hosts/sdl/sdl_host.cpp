#include "hosts/sdl/sdl_host.hpp"

#include <SDL.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "formats/code_page.hpp"
#include "hosts/datadir.hpp"
#include "hosts/screenshot.hpp"
#include "hosts/sdl/gamepad.hpp"
#include "hosts/volume.hpp"
#include "hosts/window_layout.hpp"
#include "machine/fatal.hpp"
#include "machine/pc.hpp"
#include "hosts/schedule.hpp"
#include "hosts/sdl/overlay.hpp"
#include "hosts/sdl/sdl_audio.hpp"
#include "hosts/sdl/timeline.hpp"
#include "hosts/sdl/window_icon.hpp"
#include "hosts/theatre/theatre.hpp"
#include "hosts/theatre/theatre_run.hpp"
#include "texts/words.hpp"

namespace vorn {

namespace {

using fs_path = std::filesystem::path;

// How long a message of the window's stays over the picture.
constexpr double kMessageMs = 1500;
// How often a clip being made looks at the window's events and shows how far it has come.
constexpr double kClipLookMs = 50;

// The volume as a bar of ten steps, in the game's block characters.
std::string volume_bar(int volume) {
  std::string bar;
  for (int step = 1; step <= kVolumeMax / kVolumeStep; ++step) bar += char(step * kVolumeStep <= volume ? 0xDB : 0xB0);
  return bar;
}

// A path as the window can show it: the home folder as ~, and only the
// characters its letters have.
std::string shown_path(const fs_path& file) {
  std::string text = file.string();
  if (const char* home = std::getenv("HOME"); home && *home && text.starts_with(std::string(home) + "/"))
    text = "~" + text.substr(std::string(home).size());
  for (char& c : text)
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  return text;
}

// While a seek races the game's run, the window looks at its events this
// often: enough for the keys and the close button, little enough for the race.
constexpr double kRacePumpMs = 40;

// A key as browsers name it, for the theatre's keys that both hosts share;
// empty for the keys the theatre does not take.
std::string_view theatre_key_name(SDL_Keycode k) {
  switch (k) {
    case SDLK_SPACE: return " ";
    case SDLK_PAUSE: return "Pause";
    case SDLK_F3: return "F3";
    case SDLK_LEFT: return "ArrowLeft";
    case SDLK_RIGHT: return "ArrowRight";
    case SDLK_COMMA: return ",";
    case SDLK_PERIOD: return ".";
    case SDLK_PAGEUP: return "PageUp";
    case SDLK_PAGEDOWN: return "PageDown";
    case SDLK_HOME: return "Home";
    case SDLK_END: return "End";
    case SDLK_MINUS:
    case SDLK_KP_MINUS: return "-";
    case SDLK_PLUS:
    case SDLK_KP_PLUS: return "+";
    case SDLK_EQUALS: return "=";
    default: return {};
  }
}

// The game may fall this many display frames behind its schedule before it
// starts afresh from now.
constexpr double kMaxLagFrames = 2;

// The terminal the game was started from went away. SDL turns SIGINT and
// SIGTERM into its quit event, which closes the window as its close button
// does; SIGHUP is noted here and becomes that same event at the next poll.
volatile std::sig_atomic_t hangup_noted = 0;
extern "C" void note_hangup(int) { hangup_noted = 1; }

std::string scan(char code) { return std::string(1, '\0') + code; }

// The key texts of the keys that type no character. With Num Lock off the
// keypad is the second set of arrows and page keys, as on the PC.
std::string key_text_of(SDL_Keycode key, bool num_lock) {
  if (!num_lock) {
    switch (key) {
      case SDLK_KP_8: key = SDLK_UP; break;
      case SDLK_KP_2: key = SDLK_DOWN; break;
      case SDLK_KP_4: key = SDLK_LEFT; break;
      case SDLK_KP_6: key = SDLK_RIGHT; break;
      case SDLK_KP_9: key = SDLK_PAGEUP; break;
      case SDLK_KP_3: key = SDLK_PAGEDOWN; break;
      case SDLK_KP_7: key = SDLK_HOME; break;
      case SDLK_KP_1: key = SDLK_END; break;
      case SDLK_KP_0: key = SDLK_INSERT; break;
      case SDLK_KP_PERIOD: key = SDLK_DELETE; break;
      default: break;
    }
  }
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return keys::kEnter;
    case SDLK_ESCAPE: return keys::kEsc;
    case SDLK_BACKSPACE: return keys::kBackspace;
    case SDLK_TAB: return "\t";
    case SDLK_UP: return keys::kUp;
    case SDLK_DOWN: return keys::kDown;
    case SDLK_LEFT: return keys::kLeft;
    case SDLK_RIGHT: return keys::kRight;
    case SDLK_PAGEUP: return keys::kPgUp;
    case SDLK_PAGEDOWN: return keys::kPgDn;
    case SDLK_HOME: return scan('G');
    case SDLK_END: return scan('O');
    case SDLK_INSERT: return scan('R');
    case SDLK_DELETE: return scan('S');
    default: break;
  }
  // F9 to F12 are the window's own keys.
  if (key >= SDLK_F1 && key <= SDLK_F8) return scan(char(59 + (key - SDLK_F1)));
  return {};
}

std::vector<char32_t> decode_utf8(const char* s) {
  std::vector<char32_t> out;
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  while (*p) {
    char32_t u;
    int extra;
    if (*p < 0x80) { u = *p; extra = 0; }
    else if ((*p & 0xE0) == 0xC0) { u = *p & 0x1F; extra = 1; }
    else if ((*p & 0xF0) == 0xE0) { u = *p & 0x0F; extra = 2; }
    else if ((*p & 0xF8) == 0xF0) { u = *p & 0x07; extra = 3; }
    else { ++p; continue; }
    ++p;
    bool ok = true;
    for (int i = 0; i < extra; ++i, ++p) {
      if ((*p & 0xC0) != 0x80) { ok = false; break; }
      u = (u << 6) | (*p & 0x3F);
    }
    if (ok) out.push_back(u);
  }
  return out;
}

}  // namespace

struct SdlHost::Impl {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int texture_width = 0;
  Uint64 start = 0;
  double ticks_per_ms = 1;
  double frame_ms = 1000.0 / 60;
  double last_present = -1e18;
  // The game's clock; set up again once the display's frame is known.
  Schedule schedule{kMaxLagFrames * 1000.0 / 60};
  // The player pressed Pause (or F3); the window is minimised or hidden.
  bool pause_asked = false;
  // A key came since the last present: what the game draws next answers it.
  bool key_to_answer = false;
  bool hidden = false;
  bool pause_on_focus_loss = false;
  bool focus_lost = false;
  Overlay overlay;
  std::uint64_t shown_version = 0;
  bool shown_blink_on = true;
  bool must_redraw = true;
  // Whether the screen of shown_version... has blinking cells, known per version.
  std::uint64_t blink_checked_version = 0;
  bool has_blink = false;
  bool closed = false;
  bool replaying = false;
  // While replaying: the schedule's time minus recorded time.
  std::optional<double> replay_offset;
  // What the speaker's notes are timed by, read on the audio device's thread.
  std::atomic<double> sound_offset{0};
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
  // The audio device was let go for the child program that runs now.
  bool released_for_child = false;
  bool fullscreen = false;
  bool fullscreen_switched = false;
  std::vector<std::uint8_t> indexed;
  std::unique_ptr<SdlAudio> audio;
  std::function<void(std::string_view)> event_listener;
  Settings settings;
  Gamepads gamepads;
  bool volume_changed = false;
  // The window's size out of fullscreen, kept while it is fullscreen.
  int windowed_width = 0, windowed_height = 0;
  // What SIGHUP did before the window took it; a SIGHUP that was ignored
  // (nohup) stays ignored.
  std::optional<struct sigaction> hangup_before;

  ~Impl() {
    if (hangup_before) ::sigaction(SIGHUP, &*hangup_before, nullptr);
    audio.reset();
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }

  // Real time since the window opened, in milliseconds.
  double now() const { return double(SDL_GetPerformanceCounter() - start) / ticks_per_ms; }
  // The schedule's time, running with real time and standing still in a pause.
  double flowing() const { return schedule.flowing(now()); }

  bool screen_blinks(const Screen& s) {
    if (blink_checked_version != s.version()) {
      blink_checked_version = s.version();
      has_blink = !s.graphics() && s.any_blink();
    }
    return has_blink;
  }

  bool controls_shown(double t) const {
    return theatre && (t < controls_until || theatre->clock().paused() || dragging);
  }

  bool dirty(const Screen& s, double t) {
    if (must_redraw || s.version() != shown_version) return true;
    // The timeline moves as the session plays, and goes when its time is up.
    const bool shown = controls_shown(t);
    if (shown != controls_drawn || (shown && !theatre->clock().paused())) return true;
    return screen_blinks(s) && blink_lit(t) != shown_blink_on;
  }

  // The next moment the window needs drawing for its own sake (a pending
  // frame, a blink), or infinity.
  double next_wake(const Screen& s, double t) {
    double wake = overlay.next_expiry();
    if (theatre && t < controls_until) wake = std::min(wake, controls_until);
    if (dirty(s, t) || overlay.changed()) wake = last_present + frame_ms;
    if (screen_blinks(s)) wake = std::min(wake, (std::floor(t / kTextBlinkMs) + 1) * kTextBlinkMs);
    return wake;
  }

  // Shows the screen when it changed, at most once a display frame, except
  // that the game's answer to a key is shown at once: once the game has
  // taken the key (keys_waiting false) and drawn. The renderer does not wait
  // for the display, so a present costs the game only the drawing.
  void present_if_due(const Screen& s, bool keys_waiting = true) {
    if (closed) return;
    const double t = now();
    overlay.expire(t);
    if (!(dirty(s, t) || overlay.changed())) return;
    const bool answer = key_to_answer && !keys_waiting && s.version() != shown_version;
    if (!answer && t - last_present < frame_ms) return;
    // A present made while the key still waits to be read (a lane step of
    // the slow class reads it only at the end of its span) does not show
    // the answer: the answer's own present must still come at once.
    if (!keys_waiting) key_to_answer = false;
    const bool lit = screen_blinks(s) ? blink_lit(t) : true;
    render_indexed(s, lit, indexed);
    const int w = s.pixel_width();
    if (!texture || texture_width != w) {
      if (texture) SDL_DestroyTexture(texture);
      texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w,
                                  Screen::kHeight);
      texture_width = w;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (texture && SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0) {
      for (int y = 0; y < Screen::kHeight; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + std::ptrdiff_t(y) * pitch);
        const std::uint8_t* src = indexed.data() + std::size_t(y) * w;
        for (int x = 0; x < w; ++x) {
          const Rgb& c = kPalette[src[x] & 15];
          row[x] = 0xFF000000u | Uint32(c.r) << 16 | Uint32(c.g) << 8 | c.b;
        }
      }
      SDL_UnlockTexture(texture);
    }
    show_picture(t);
    shown_version = s.version();
    shown_blink_on = lit;
    must_redraw = false;
  }

  // Presents the picture as it was last drawn, with what stands over it.
  void show_picture(double t) {
    // Every mode fills the same 4:3 picture, as on the PC's monitor; the
    // rest of the window stays black.
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer, &ow, &oh);
    const PictureRect r = picture_rect(ow, oh, settings.scaling);
    SDL_Rect dst{r.x, r.y, r.w, r.h};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (texture) SDL_RenderCopy(renderer, texture, nullptr, &dst);
    overlay.draw(renderer, dst);
    controls_drawn = controls_shown(t);
    if (controls_drawn) draw_timeline(renderer, dst, *theatre, flowing(), bool(save_clip));
    SDL_RenderPresent(renderer);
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

  void note_window_size() {
    if (fullscreen || !window) return;
    SDL_GetWindowSize(window, &windowed_width, &windowed_height);
  }

  void toggle_fullscreen() {
    note_window_size();
    fullscreen = !fullscreen;
    SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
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
        const WindowAction action = window_action_of(e.key, mapped);
        if (action == WindowAction::Pause) {
          if (!e.key.repeat) pause_asked = true;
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
        for (char32_t u : decode_utf8(e.text.text)) {
          const int c = cp437_of(u);
          if (c >= 0 && !replaying) push_key(pc, std::string(1, char(c)));
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
      case SDL_MOUSEMOTION:
        if (theatre) theatre_pointer(e);
        break;
      default:
        gamepads.handle(
            e, [&](const std::string& text) { if (!replaying) push_key(pc, text); }, [&] { pause_asked = true; });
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

  void change_volume(int direction) {
    const int before = audio ? audio->volume() : settings.volume;
    const int after = step_volume(before, direction);
    if (audio) audio->set_volume(after);
    settings.volume = after;
    volume_changed = true;
    tell(std::string(say(settings.language, "Volume ")) + volume_bar(after) + " " + std::to_string(after) + "%");
  }

  void screenshot(const Screen& s) {
    const fs_path folder = screenshot_folder_of(settings);
    const std::time_t secs = std::time(nullptr);
    std::tm local{};
    localtime_r(&secs, &local);
    try {
      const fs_path file = save_screenshot(s, screen_blinks(s) ? blink_lit(now()) : true, folder, local);
      tell(std::string(say(settings.language, "Salvata: ")) + shown_path(file));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vorn: no screenshot: %s\n", e.what());
      tell(std::string(say(settings.language, "Screenshot non salvata")));
    }
  }

  void push_key(PC& pc, const std::string& text) {
    pc.keyboard().push(text);
    key_to_answer = true;
  }

  void window_event(Uint8 event) {
    switch (event) {
      case SDL_WINDOWEVENT_CLOSE: close_window(); break;
      // Nobody sees the game while its window is minimised or hidden.
      case SDL_WINDOWEVENT_MINIMIZED:
      case SDL_WINDOWEVENT_HIDDEN: hidden = true; break;
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_MAXIMIZED:
      case SDL_WINDOWEVENT_EXPOSED: hidden = false; break;
      case SDL_WINDOWEVENT_SIZE_CHANGED: note_window_size(); break;
      case SDL_WINDOWEVENT_FOCUS_LOST: focus_lost = pause_on_focus_loss; break;
      case SDL_WINDOWEVENT_FOCUS_GAINED: focus_lost = false; break;
      default: break;
    }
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
  static WindowAction window_action_of(const SDL_KeyboardEvent& key, const KeyMapping* mapped) {
    if (mapped) return mapped->window;
    const SDL_Keycode k = key.keysym.sym;
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    if (k == SDLK_PAUSE || k == SDLK_F3) return WindowAction::Pause;
    if (k == SDLK_F9) return WindowAction::VolumeDown;
    if (k == SDLK_F10) return WindowAction::VolumeUp;
    if (k == SDLK_F11 || (alt && (k == SDLK_RETURN || k == SDLK_KP_ENTER))) return WindowAction::Fullscreen;
    if (k == SDLK_F12) return WindowAction::Screenshot;
    return WindowAction::None;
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

  // Takes SIGHUP in as SDL takes SIGINT and SIGTERM: as a quit event.
  void take_hangup() {
    if (!hangup_noted) return;
    hangup_noted = 0;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  }

  void catch_hangup() {
    struct sigaction before {};
    if (::sigaction(SIGHUP, nullptr, &before) != 0 || before.sa_handler != SIG_DFL) return;
    hangup_noted = 0;
    struct sigaction noting {};
    noting.sa_handler = note_hangup;
    sigemptyset(&noting.sa_mask);
    if (::sigaction(SIGHUP, &noting, nullptr) == 0) hangup_before = before;
  }

  void pump(PC& pc) {
    take_hangup();
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e, pc);
    if ((pause_asked || hidden || focus_lost) && !closed) hold_paused(pc.screen());
  }

  // The pause: the game's clock stands still and the speaker falls silent
  // until Pause again, any other key (which does nothing more), or the
  // window coming back into view (or to the foreground) when it paused by itself.
  void hold_paused(const Screen& s) {
    const bool by_player = pause_asked;
    pause_asked = false;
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
          if (!by_player && !hidden && !focus_lost) going_on = true;
          break;
        case SDL_KEYDOWN:
          if (replaying && e.key.keysym.sym == SDLK_ESCAPE) {
            resume();
            close_window();
          }
          if (window_action(window_action_of(e.key, mapped_key_of(e.key)), e.key.repeat, s) || e.key.repeat) break;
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
    hidden = false;
    focus_lost = false;
    resume();
  }

  void resume() {
    if (!schedule.paused()) return;
    overlay.hide("pause");
    schedule.resume(now());
    if (audio) audio->set_paused(false);
  }
};

SdlHost::SdlHost(const Settings& settings) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.settings = settings;
  m.pause_on_focus_loss = settings.pause_on_focus_loss;
  // Wayland needs the runtime directory; without it, trying only says so on
  // the terminal, so go straight to X11 or the console.
  if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("XDG_RUNTIME_DIR"))
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,KMSDRM");
  // The window's class (X11) and application id (Wayland) are the desktop
  // entry's name, so that docks show its icon and group its windows. SDL
  // reads them from the environment only; a player's own value stays.
  setenv("SDL_VIDEO_X11_WMCLASS", VORN_APP_ID, 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", VORN_APP_ID, 0);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0)
    throw NoDisplay(std::string("no display to open the window on (") + SDL_GetError() + ")");
  m.catch_hangup();
  // Without a display SDL falls back to drawing into memory; nobody would
  // see the game, so that counts as no display unless it was asked for.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (!SDL_getenv("SDL_VIDEODRIVER") && (driver == "offscreen" || driver == "dummy"))
    throw NoDisplay("no display to open the window on (is DISPLAY set?)");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  // The size the player left it at, within what the display shows (a window
  // far larger would mostly stand off-screen and still cost its memory);
  // else the largest 4:3 window that sits comfortably on the display.
  int w = kMinWindowWidth, h = kMinWindowHeight;
  SDL_Rect usable;
  const bool bounded = SDL_GetDisplayUsableBounds(0, &usable) == 0;
  if (settings.window_width > 0 && settings.window_height > 0) {
    const int most_w = bounded ? usable.w : std::numeric_limits<int>::max();
    const int most_h = bounded ? usable.h : std::numeric_limits<int>::max();
    w = std::max(std::min(settings.window_width, most_w), kMinWindowWidth);
    h = std::max(std::min(settings.window_height, most_h), kMinWindowHeight);
    std::string refused;
    if (w != settings.window_width) refused = "window_width = " + std::to_string(settings.window_width);
    if (h != settings.window_height)
      refused += (refused.empty() ? "" : " and ") + std::string("window_height = ") +
                 std::to_string(settings.window_height);
    if (!refused.empty()) {
      const std::string range = bounded ? " to " + std::to_string(std::max(most_w, kMinWindowWidth)) + " x " +
                                              std::to_string(std::max(most_h, kMinWindowHeight))
                                        : " or more";
      std::fprintf(stderr, "vorn: %s: the window can be %d x %d%s here; it opens at %d x %d\n", refused.c_str(),
                   kMinWindowWidth, kMinWindowHeight, range.c_str(), w, h);
    }
  } else if (bounded) {
    for (int cand : {1600, 1280, 960}) {
      if (cand <= usable.w * 9 / 10 && cand * 3 / 4 <= usable.h * 9 / 10) {
        w = cand;
        h = cand * 3 / 4;
        break;
      }
    }
  }
  m.window = SDL_CreateWindow("vorn", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!m.window) throw NoDisplay(std::string("cannot open the window (") + SDL_GetError() + ")");
  m.windowed_width = w;
  m.windowed_height = h;
  // The icon the desktop shows for the game, from the icon theme it is
  // installed in (the build tree has one too).
  std::vector<fs_path> icons;
  for (const fs_path& data : installed_data_candidates(executable_path()))
    for (const int size : {256, 128}) icons.push_back(installed_icon(data, size));
  set_window_icon(m.window, icons);
  // No waiting for the display's frame in a present: the game's clock must
  // not stand still in it. The window presents at most once a frame itself.
  m.renderer = SDL_CreateRenderer(m.window, -1, SDL_RENDERER_ACCELERATED);
  if (!m.renderer) m.renderer = SDL_CreateRenderer(m.window, -1, SDL_RENDERER_SOFTWARE);
  if (!m.renderer) throw NoDisplay(std::string("cannot draw in the window (") + SDL_GetError() + ")");
  // After the renderer, which may make the window anew without it.
  SDL_SetWindowMinimumSize(m.window, kMinWindowWidth, kMinWindowHeight);
  if (settings.fullscreen) m.toggle_fullscreen();
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(m.window), &mode) == 0 && mode.refresh_rate > 0)
    m.frame_ms = 1000.0 / mode.refresh_rate;
  m.schedule.set_max_lag(kMaxLagFrames * std::max(m.frame_ms, 1000.0 / 60));
  SDL_StartTextInput();
  m.start = SDL_GetPerformanceCounter();
  m.ticks_per_ms = double(SDL_GetPerformanceFrequency()) / 1000.0;
  m.audio = std::make_unique<SdlAudio>([&m] { return m.flowing() - m.sound_offset.load(); });
  m.audio->set_volume(settings.volume);
}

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

void SdlHost::child_running(bool running) {
  Impl& m = *impl_;
  if (!m.audio) return;
  // A child that plays no sound (has() says the time is not the player's)
  // leaves the device where it is.
  if (running && m.sound_live()) {
    m.audio->release();
    m.released_for_child = true;
  } else if (!running && m.released_for_child) {
    m.audio->reacquire();
    m.released_for_child = false;
  }
}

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
  Impl& m = *impl_;
  m.note_window_size();
  RememberedSettings r;
  r.window_width = m.windowed_width;
  r.window_height = m.windowed_height;
  r.fullscreen = m.fullscreen;
  if (m.volume_changed) r.volume = m.settings.volume;
  return r;
}

bool SdlHost::fullscreen_switched() const { return impl_->fullscreen_switched; }

int SdlHost::volume() const { return impl_->audio ? impl_->audio->volume() : 0; }

bool SdlHost::closed() const { return impl_->closed; }

void SdlHost::log(std::string_view fields) {
  if (impl_->event_listener) impl_->event_listener(fields);
}

bool SdlHost::log_wanted() const { return impl_->event_listener != nullptr; }

void SdlHost::set_event_listener(std::function<void(std::string_view)> listener) {
  impl_->event_listener = std::move(listener);
}

}  // namespace vorn
