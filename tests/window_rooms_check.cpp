// The window's rooms in plain numbers, with no display and no SDL started:
// SDL's key codes are constants, and the rest is arithmetic on the screen and
// the clock.
#include <gtest/gtest.h>

#include <SDL_keycode.h>
#include <SDL_video.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "hosts/sdl/window/display.hpp"
#include "hosts/sdl/window/keys.hpp"
#include "hosts/sdl/window/pause.hpp"
#include "hosts/sdl/window/presenting.hpp"
#include "hosts/sdl/window/screenshots.hpp"
#include "hosts/sdl/window/sound.hpp"
#include "hosts/theatre/theatre.hpp"
#include "hosts/web/web_keys.hpp"
#include "machine/keyboard.hpp"
#include "support/test_folder.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;

TEST(WindowKeys, EachKeyThatTypesNoCharacterGivesThePcsKeyText) {
  struct Case {
    SDL_Keycode key;
    bool num_lock;
    std::string text;
  };
  const Case cases[] = {
      {SDLK_RETURN, true, keys::kEnter},         {SDLK_KP_ENTER, true, keys::kEnter},
      {SDLK_ESCAPE, true, keys::kEsc},           {SDLK_BACKSPACE, true, keys::kBackspace},
      {SDLK_TAB, true, "\t"},                    {SDLK_UP, true, keys::kUp},
      {SDLK_PAGEDOWN, true, keys::kPgDn},        {SDLK_HOME, true, std::string("\0G", 2)},
      {SDLK_END, true, std::string("\0O", 2)},   {SDLK_INSERT, true, std::string("\0R", 2)},
      {SDLK_DELETE, true, std::string("\0S", 2)}, {SDLK_F1, true, std::string("\0;", 2)},
      {SDLK_F8, true, std::string("\0B", 2)},
      // F9 to F12 are the window's own.
      {SDLK_F9, true, ""},                       {SDLK_F12, true, ""},
      // With Num Lock off the keypad is the second set of arrows and page
      // keys; with it on, its digits come as text.
      {SDLK_KP_8, false, keys::kUp},             {SDLK_KP_3, false, keys::kPgDn},
      {SDLK_KP_0, false, std::string("\0R", 2)}, {SDLK_KP_PERIOD, false, std::string("\0S", 2)},
      {SDLK_KP_8, true, ""},                     {SDLK_KP_PERIOD, true, ""},
      // A character's key types it as text, not here; the theatre's keys type nothing.
      {SDLK_a, true, ""},                        {SDLK_SPACE, true, ""},
      {SDLK_PAUSE, true, ""},                    {SDLK_KP_MINUS, true, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(key_text_of(c.key, c.num_lock), c.text) << "key " << c.key << " num lock " << c.num_lock;
}

TEST(WindowKeys, TheWindowTypesWhatThePageTypesForTheKeyOfTheSameName) {
  for (SDL_Keycode key = 0; key < 0x40000200; key = key < 0x80 ? key + 1 : key < 0x40000000 ? 0x40000000 : key + 1) {
    const std::string_view name = key_name_of(key);
    // A character comes to the window as text; F9 and F10 the page types, the window steps the volume by.
    if (name.size() <= 1 || name == "F9" || name == "F10") continue;
    const PageKeyText page = page_key_text(name, false);
    if (page.kind == PageKey::Pause) continue;
    EXPECT_EQ(key_text_of(key, true), page.text) << '"' << name << '"';
  }
}

TEST(WindowKeys, TheTheatreTakesItsKeysByTheNamesThePageGivesThem) {
  using C = TheatreCommand;
  struct Case {
    SDL_Keycode key;
    bool shift;
    std::optional<C> command;
  };
  const Case cases[] = {
      {SDLK_SPACE, false, C::PlayPause},     {SDLK_PAUSE, false, C::PlayPause},   {SDLK_F3, false, C::PlayPause},
      {SDLK_LEFT, false, C::Back},           {SDLK_LEFT, true, C::BackFar},       {SDLK_RIGHT, true, C::ForwardFar},
      {SDLK_COMMA, false, C::StepBack},      {SDLK_PERIOD, false, C::StepForward}, {SDLK_PAGEUP, false, C::PreviousMarker},
      {SDLK_HOME, false, C::Start},          {SDLK_END, false, C::End},           {SDLK_MINUS, false, C::Slower},
      {SDLK_KP_MINUS, false, C::Slower},     {SDLK_KP_PLUS, false, C::Faster},    {SDLK_EQUALS, false, C::Faster},
      {SDLK_ESCAPE, false, C::Leave},
      // The keypad's arrows and the game's other keys are not the theatre's.
      {SDLK_KP_4, false, std::nullopt},      {SDLK_RETURN, false, std::nullopt},  {SDLK_UP, false, std::nullopt},
      {SDLK_F1, false, std::nullopt},        {SDLK_v, false, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(theatre_command_of_key(theatre_key_name(c.key), c.shift), c.command) << "key " << c.key;
}

TEST(WindowKeys, TheWindowsOwnKeysAndTheCharactersTyped) {
  struct Case {
    SDL_Keycode key;
    bool alt;
    WindowAction action;
  };
  const Case cases[] = {
      {SDLK_PAUSE, false, WindowAction::Pause},      {SDLK_F3, false, WindowAction::Pause},
      {SDLK_F9, false, WindowAction::VolumeDown},    {SDLK_F10, false, WindowAction::VolumeUp},
      {SDLK_F11, false, WindowAction::Fullscreen},   {SDLK_RETURN, true, WindowAction::Fullscreen},
      {SDLK_KP_ENTER, true, WindowAction::Fullscreen}, {SDLK_RETURN, false, WindowAction::None},
      {SDLK_F12, false, WindowAction::Screenshot},   {SDLK_F1, true, WindowAction::None},
  };
  for (const Case& c : cases) EXPECT_EQ(window_action_of(c.key, c.alt), c.action) << "key " << c.key;

  // Code page 437 bytes; a character it has no letter for, and a broken one, type nothing.
  EXPECT_EQ(typed_key_texts("a\xC3\xA8Z"), (std::vector<std::string>{"a", "\x8A", "Z"}));
  EXPECT_EQ(typed_key_texts("\xE2\x82\xAC" "b"), (std::vector<std::string>{"b"}));
  EXPECT_EQ(typed_key_texts("\xC3(\xFF"), (std::vector<std::string>{"("}));
}

TEST(WindowPause, TheWindowHoldsTheGameWhileUnseenAndThePlayerAloneEndsTheirOwnPause) {
  PauseReasons pause(/*on_focus_loss=*/false);
  EXPECT_FALSE(pause.holds());
  pause.window_event(SDL_WINDOWEVENT_FOCUS_LOST);  // the settings leave the focus alone
  EXPECT_FALSE(pause.holds());
  pause.window_event(SDL_WINDOWEVENT_MINIMIZED);
  ASSERT_TRUE(pause.holds());
  EXPECT_FALSE(pause.begin());  // not the player's: the window coming back ends it
  EXPECT_FALSE(pause.back());
  pause.window_event(SDL_WINDOWEVENT_RESTORED);
  EXPECT_TRUE(pause.back());
  pause.end();
  EXPECT_FALSE(pause.holds());

  pause.ask();
  ASSERT_TRUE(pause.holds());
  EXPECT_TRUE(pause.begin());  // the player's: only a key ends it
  pause.end();
  EXPECT_FALSE(pause.holds());

  PauseReasons on_focus(/*on_focus_loss=*/true);
  on_focus.window_event(SDL_WINDOWEVENT_FOCUS_LOST);
  ASSERT_TRUE(on_focus.holds());
  on_focus.begin();
  on_focus.window_event(SDL_WINDOWEVENT_EXPOSED);
  EXPECT_FALSE(on_focus.back());
  on_focus.window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
  EXPECT_TRUE(on_focus.back());
}

// A text screen with one character printed, blinking or not.
Screen screen_with(const char* text, bool blink) {
  Screen s;
  s.set_color(blink ? 16 + 7 : 7, 0);
  s.print_text(text, false);
  return s;
}

TEST(WindowPresenting, AChangeIsShownOnceAFrameAndTheAnswerToAKeyAtOnce) {
  PresentTiming timing;
  timing.frame_ms = 16;
  Screen s = screen_with("a", false);
  ASSERT_TRUE(timing.due(s, 0, false, false));
  timing.last_present = 0;
  timing.shown(s, true);
  EXPECT_FALSE(timing.due(s, 100, false, false));  // nothing changed

  s.print_text("b", false);
  EXPECT_FALSE(timing.due(s, 5, false, false));  // within the frame
  EXPECT_EQ(timing.next_wake(s, 5, 1e9, false), 16);
  EXPECT_TRUE(timing.due(s, 16, false, false));
  timing.last_present = 16;
  timing.shown(s, true);

  // A key came: the game's answer is shown at once, but only once the key is taken.
  timing.key_pushed();
  s.print_text("c", false);
  EXPECT_FALSE(timing.due(s, 18, /*keys_waiting=*/true, false));
  EXPECT_TRUE(timing.due(s, 18, /*keys_waiting=*/false, false));
  timing.last_present = 18;
  timing.shown(s, true);
  s.print_text("d", false);
  EXPECT_FALSE(timing.due(s, 19, false, false));  // that key is answered

  // What the window draws over the picture counts as a change.
  EXPECT_TRUE(timing.due(s, 40, false, /*over_changed=*/true));
}

TEST(WindowPresenting, ABlinkingScreenIsShownAgainAtEachTurnOfItsBlink) {
  PresentTiming timing;
  timing.frame_ms = 16;
  Screen s = screen_with("a", true);
  ASSERT_TRUE(s.any_blink());
  ASSERT_TRUE(timing.due(s, 0, false, false));
  timing.last_present = 0;
  timing.shown(s, timing.lit(s, 0));
  EXPECT_TRUE(timing.lit(s, 0));
  EXPECT_EQ(timing.next_wake(s, 10, 1e9, false), kTextBlinkMs);
  EXPECT_FALSE(timing.due(s, 200, false, false));
  EXPECT_TRUE(timing.due(s, kTextBlinkMs + 1, false, false));
  EXPECT_FALSE(timing.lit(s, kTextBlinkMs + 1));

  // A screen that does not blink waits only for what the window draws over it.
  PresentTiming plain;
  const Screen still = screen_with("a", false);
  plain.shown(still, true);
  EXPECT_TRUE(plain.lit(still, kTextBlinkMs + 1));
  EXPECT_EQ(plain.next_wake(still, 10, 500, false), 500);
}

TEST(WindowOpening, TheSizeAskedForStaysWithinTheDisplayAndSaysWhyNot) {
  const SDL_Rect wide{0, 0, 1920, 1080};
  const SDL_Rect small{0, 0, 800, 600};
  struct Case {
    int width, height;
    const SDL_Rect* usable;
    int opens_w, opens_h;
    std::string refused;
  };
  const Case cases[] = {
      {0, 0, &wide, 1280, 960, ""},
      {0, 0, &small, 640, 480, ""},
      {0, 0, nullptr, 640, 480, ""},
      {1000, 700, &wide, 1000, 700, ""},
      {5000, 300, &wide, 1920, 480,
       "window_width = 5000 and window_height = 300: the window can be 640 x 480 to 1920 x 1080 here; it opens at "
       "1920 x 480"},
      {1000, 700, &small, 800, 600,
       "window_width = 1000 and window_height = 700: the window can be 640 x 480 to 800 x 600 here; it opens at 800 "
       "x 600"},
      {300, 700, nullptr, 640, 700, "window_width = 300: the window can be 640 x 480 or more here; it opens at 640 x 700"},
  };
  for (const Case& c : cases) {
    const OpeningSize size = opening_size(c.width, c.height, c.usable);
    EXPECT_EQ(size.width, c.opens_w) << c.width << " x " << c.height;
    EXPECT_EQ(size.height, c.opens_h) << c.width << " x " << c.height;
    EXPECT_EQ(size.refused, c.refused) << c.width << " x " << c.height;
  }
}

TEST(WindowScreenshots, F12SavesAndSaysWhereOrThatItCouldNot) {
  const fs::path dir = test::fresh_test_folder("window-screenshots");
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 4;
  t.tm_mday = 6;
  Settings settings;
  settings.screenshot_folder = dir / "shots";
  const std::string said = take_screenshot(screen_with("a", false), true, settings, t);
  const fs::path file = dir / "shots" / "vorn-2024-05-06_00-00-00.png";
  EXPECT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(said, "Salvata: " + shown_path(file, std::getenv("HOME")));

  // A file stands where the folder should be: nothing saved, and the window says so.
  std::ofstream(dir / "blocked") << "x";
  settings.screenshot_folder = dir / "blocked";
  settings.language = *language_named("en");
  const std::string refused = take_screenshot(screen_with("a", false), true, settings, t);
  EXPECT_EQ(refused, std::string(say(settings.language, "Screenshot non salvata")));
  EXPECT_TRUE(fs::is_regular_file(dir / "blocked"));
  fs::remove_all(dir);

  EXPECT_EQ(shown_path("/home/ada/Pictures/a.png", "/home/ada"), "~/Pictures/a.png");
  EXPECT_EQ(shown_path("/home/adam/a.png", "/home/ada"), "/home/adam/a.png");
  EXPECT_EQ(shown_path("/tmp/f\xC3\xBCr.png", nullptr), "/tmp/f??r.png");
}

TEST(WindowSound, TheVolumeLineIsABarOfTenStepsAndTheFigure) {
  const std::string full(1, char(0xDB)), empty(1, char(0xB0));
  std::string seventy;
  for (int i = 0; i < 10; ++i) seventy += i < 7 ? full : empty;
  EXPECT_EQ(volume_message(Language::Italian, 70), "Volume " + seventy + " 70%");
  std::string none;
  for (int i = 0; i < 10; ++i) none += empty;
  EXPECT_EQ(volume_message(Language::Italian, 0), "Volume " + none + " 0%");
}

}  // namespace
}  // namespace vorn
