// The window's own keys and the gamepad, on SDL's dummy display: F9 and F10
// move the volume within its limits, F12 saves a screenshot, the keys of the
// settings' [keys] table do what it says (and are recorded so), and a (virtual)
// gamepad plugged in, out and in again types the game's keys. The window's
// size from the settings stays within the display, and each ending signal
// closes the window as its close button does.
#include <gtest/gtest.h>

#include <SDL.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "formats/replay.hpp"
#include "hosts/sdl/gamepad.hpp"
#include "hosts/sdl/sdl_host.hpp"
#include "machine/fatal.hpp"
#include "machine/keyboard.hpp"
#include "machine/pc.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;

class SdlWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The dummy display's window never has the focus; SDL holds pads back
    // from a program in the background unless told otherwise.
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    std::random_device rd;
    dir = fs::temp_directory_path() / ("vorn-window-" + std::to_string(rd()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  static void press(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.state = SDL_PRESSED;
    SDL_PushEvent(&e);
  }
  // The characters a key types, which SDL sends after its key event.
  static void type(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    SDL_PushEvent(&e);
  }
  static std::vector<std::string> keys_of(PC& pc) {
    std::vector<std::string> out;
    while (!pc.keyboard().empty()) out.push_back(pc.keyboard().take());
    return out;
  }

  fs::path dir;
};

TEST_F(SdlWindow, F9AndF10StepTheVolumeWithinItsLimitsAndTypeNothing) {
  Settings settings;
  settings.volume = 80;
  SdlHost host(settings);
  PC pc(host, dir);
  EXPECT_EQ(host.volume(), 80);
  EXPECT_FALSE(host.remembered().volume);  // not changed: not remembered
  for (int i = 0; i < 4; ++i) press(SDLK_F10);
  host.poll(pc);
  EXPECT_EQ(host.volume(), 100);
  for (int i = 0; i < 12; ++i) press(SDLK_F9);
  host.poll(pc);
  EXPECT_EQ(host.volume(), 0);
  press(SDLK_F10);
  host.poll(pc);
  EXPECT_EQ(host.volume(), 10);
  EXPECT_EQ(host.remembered().volume, 10);
  EXPECT_TRUE(keys_of(pc).empty());
}

TEST_F(SdlWindow, TheKeysTableGivesKeysTheirNewMeaningsAndLeavesTheOthersTheirOwn) {
  SettingsFile file = parse_settings(
      "volume = 50\n[keys]\nw = \"up\"\nspace = \"enter\"\nf9 = \"s\"\nx = \"volume up\"\n", "vorn.conf");
  ASSERT_TRUE(file.warnings.empty()) << file.warnings.front();
  SdlHost host(file.settings);
  PC pc(host, dir);
  struct Case {
    SDL_Keycode key;
    const char* typed;  // the text SDL sends after the key event, if any
    std::vector<std::string> game_gets;
    int volume;
  };
  const Case cases[] = {
      {SDLK_w, "w", {keys::kUp}, 50},  {SDLK_SPACE, " ", {keys::kEnter}, 50}, {SDLK_F9, nullptr, {"s"}, 50},
      {SDLK_x, "x", {}, 60},           {SDLK_q, "q", {"q"}, 60},              {SDLK_F10, nullptr, {}, 70},
      {SDLK_UP, nullptr, {keys::kUp}, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetKeyName(c.key));
    press(c.key);
    if (c.typed) type(c.typed);
    host.poll(pc);
    EXPECT_EQ(keys_of(pc), c.game_gets);
    EXPECT_EQ(host.volume(), c.volume);
  }
}

TEST_F(SdlWindow, AKeyGivenThePauseHoldsTheGameUntilTheNextKey) {
  const SettingsFile file = parse_settings("[keys]\np = \"pause\"\n", "vorn.conf");
  SdlHost host(file.settings);
  PC pc(host, dir);
  // q, pressed while the game stands still, goes on and types nothing; the
  // next q is the game's.
  press(SDLK_p);
  type("p");
  std::thread later([] {
    SDL_Delay(300);
    press(SDLK_q);
    type("q");
  });
  const Uint64 before = SDL_GetTicks64();
  host.poll(pc);
  later.join();
  EXPECT_GE(SDL_GetTicks64() - before, 250u);
  EXPECT_TRUE(keys_of(pc).empty());
  press(SDLK_q);
  type("q");
  // SDL ends a round of polling where the pause's wait left off: the keys
  // come at the poll after.
  host.poll(pc);
  host.poll(pc);
  EXPECT_EQ(keys_of(pc), std::vector<std::string>{"q"});
}

// A recording holds what the game read, so it plays the same under any map.
TEST_F(SdlWindow, ARemappedKeyIsRecordedAndReplayedAsTheKeyTheGameGot) {
  const SettingsFile file = parse_settings("[keys]\nw = \"up\"\n", "vorn.conf");
  SdlHost host(file.settings);
  const fs::path recording = dir / "keys.vrec";
  {
    PC pc(host, dir);
    SessionRecorder recorder(recording, dir);
    ASSERT_TRUE(recorder.ok());
    pc.set_tap(&recorder);
    press(SDLK_w);
    type("w");
    EXPECT_EQ(pc.read_key(), keys::kUp);
    press(SDLK_q);
    type("q");
    EXPECT_EQ(pc.read_key(), "q");
    recorder.close();
  }
  const Recording read = read_recording(recording);
  std::vector<std::string> recorded;
  for (const Recording::Key& k : read_events(read).keys) recorded.push_back(k.text);
  EXPECT_EQ(recorded, (std::vector<std::string>{keys::kUp, "q"}));

  PC replayed(host, dir);
  ReplaySource source(read);
  replayed.set_source(&source);
  EXPECT_EQ(replayed.read_key(), keys::kUp);
  EXPECT_EQ(replayed.read_key(), "q");
}

// The file names keys as SDL does, which is how the window looks them up.
TEST_F(SdlWindow, EveryKeyNameOfTheFileIsSdlsOwn) {
  SdlHost host;  // SDL's keyboard, with its names, is there once the window is
  for (std::string_view name : kKeyNames) {
    SCOPED_TRACE(name);
    const SDL_Keycode key = SDL_GetKeyFromName(std::string(name).c_str());
    if (key == SDLK_UNKNOWN) {
      ADD_FAILURE() << "SDL has no key of that name";
      continue;
    }
    EXPECT_EQ(folded_key_name(SDL_GetKeyName(key)), name);
  }
  for (SDL_Keycode key : {SDLK_a, SDLK_z, SDLK_0, SDLK_9, SDLK_SEMICOLON, SDLK_MINUS, SDLK_SLASH}) {
    SCOPED_TRACE(SDL_GetKeyName(key));
    EXPECT_TRUE(is_key_name(SDL_GetKeyName(key)));
  }
}

TEST_F(SdlWindow, F12SavesTheScreenInTheScreenshotFolder) {
  Settings settings;
  settings.screenshot_folder = dir / "shots";
  SdlHost host(settings);
  PC pc(host, dir);
  pc.set_screen_mode(8);
  press(SDLK_F12);
  host.poll(pc);
  std::vector<fs::path> shots;
  for (const auto& e : fs::directory_iterator(dir / "shots")) shots.push_back(e.path());
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_TRUE(shots[0].filename().string().starts_with("vorn-"));
  EXPECT_EQ(shots[0].extension(), ".png");
  EXPECT_TRUE(keys_of(pc).empty());
}

TEST_F(SdlWindow, AVirtualGamepadTypesTheGamesKeysAndComesAndGoes) {
  SdlHost host;
  PC pc(host, dir);
  const auto plug = [] {
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    EXPECT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    EXPECT_NE(stick, nullptr) << SDL_GetError();
    return std::pair{index, stick};
  };
  auto [index, stick] = plug();
  host.poll(pc);  // the pad is seen and opened
  const auto tap = [&](SDL_GameControllerButton b) {
    SDL_JoystickSetVirtualButton(stick, b, SDL_PRESSED);
    SDL_JoystickUpdate();
    host.poll(pc);
    SDL_JoystickSetVirtualButton(stick, b, SDL_RELEASED);
    SDL_JoystickUpdate();
    host.poll(pc);
  };
  struct Case {
    SDL_GameControllerButton button;
    std::string key;
  };
  const Case cases[] = {
      {SDL_CONTROLLER_BUTTON_DPAD_UP, keys::kUp},     {SDL_CONTROLLER_BUTTON_DPAD_DOWN, keys::kDown},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, keys::kLeft}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, keys::kRight},
      {SDL_CONTROLLER_BUTTON_A, keys::kEnter},        {SDL_CONTROLLER_BUTTON_B, keys::kEsc},
      {SDL_CONTROLLER_BUTTON_X, " "},                 {SDL_CONTROLLER_BUTTON_Y, "s"},
      {SDL_CONTROLLER_BUTTON_BACK, "n"},
  };
  for (const Case& c : cases) {
    tap(c.button);
    EXPECT_EQ(keys_of(pc), std::vector<std::string>{c.key}) << SDL_GameControllerGetStringForButton(c.button);
  }
  // The left stick: one arrow each time it leans, none while it stays there.
  const auto lean = [&](SDL_GameControllerAxis axis, Sint16 value) {
    SDL_JoystickSetVirtualAxis(stick, axis, value);
    SDL_JoystickUpdate();
    host.poll(pc);
  };
  lean(SDL_CONTROLLER_AXIS_LEFTY, 30000);
  lean(SDL_CONTROLLER_AXIS_LEFTY, 32000);
  lean(SDL_CONTROLLER_AXIS_LEFTY, 0);
  lean(SDL_CONTROLLER_AXIS_LEFTY, -30000);
  lean(SDL_CONTROLLER_AXIS_LEFTY, 0);
  lean(SDL_CONTROLLER_AXIS_LEFTX, 30000);
  lean(SDL_CONTROLLER_AXIS_LEFTX, 0);
  EXPECT_EQ(keys_of(pc), (std::vector<std::string>{keys::kDown, keys::kUp, keys::kRight}));

  // Start pauses: the game's clock stands still until a key goes on, and
  // that key types nothing.
  const SDL_TimerID timer = SDL_AddTimer(
      300,
      [](Uint32, void*) -> Uint32 {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_SPACE;
        e.key.state = SDL_PRESSED;
        SDL_PushEvent(&e);
        return 0;
      },
      nullptr);
  const double before = host.now_ms();
  const Uint64 real_before = SDL_GetTicks64();
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_START, SDL_PRESSED);
  SDL_JoystickUpdate();
  host.poll(pc);  // held in the pause until the key comes
  const Uint64 real_paused = SDL_GetTicks64() - real_before;
  SDL_RemoveTimer(timer);
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_START, SDL_RELEASED);
  SDL_JoystickUpdate();
  host.poll(pc);
  EXPECT_GE(real_paused, 250u);
  EXPECT_LT(host.now_ms() - before, 150);
  EXPECT_TRUE(keys_of(pc).empty());

  // Unplugged and plugged in again: it still plays.
  SDL_JoystickClose(stick);
  SDL_JoystickDetachVirtual(index);
  host.poll(pc);
  std::tie(index, stick) = plug();
  host.poll(pc);
  tap(SDL_CONTROLLER_BUTTON_A);
  EXPECT_EQ(keys_of(pc), std::vector<std::string>{keys::kEnter});
  SDL_JoystickClose(stick);
  SDL_JoystickDetachVirtual(index);
}

// The dummy display is 1024 x 768.
TEST_F(SdlWindow, TheSizeFromTheSettingsStaysWithinTheDisplayAndSaysSo) {
  struct Case {
    int width, height;
    int want_width, want_height;
    const char* warning;  // "" when the size is used as it is
  };
  const Case cases[] = {
      {16384, 16384, 1024, 768,
       "vorn: window_width = 16384 and window_height = 16384: the window can be 640 x 480 to 1024 x 768 here; "
       "it opens at 1024 x 768\n"},
      {2000, 600, 1024, 600,
       "vorn: window_width = 2000: the window can be 640 x 480 to 1024 x 768 here; it opens at 1024 x 600\n"},
      {800, 100, 800, 480,
       "vorn: window_height = 100: the window can be 640 x 480 to 1024 x 768 here; it opens at 800 x 480\n"},
      {1024, 768, 1024, 768, ""},
      {800, 600, 800, 600, ""},
      {0, 0, 640, 480, ""},  // none remembered: the largest 4:3 size that sits comfortably
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    Settings settings;
    settings.window_width = c.width;
    settings.window_height = c.height;
    ::testing::internal::CaptureStderr();
    SdlHost host(settings);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.warning);
    // What goes back into the settings is the window as it is.
    const RememberedSettings r = host.remembered();
    EXPECT_EQ(r.window_width, c.want_width);
    EXPECT_EQ(r.window_height, c.want_height);
  }
}

// SDL turns SIGINT and SIGTERM into its quit event; SIGHUP (the terminal
// went away) comes the same way. A SIGHUP ignored before (nohup) is left so.
TEST_F(SdlWindow, EachEndingSignalClosesTheWindowAsItsCloseButtonDoes) {
  for (const int sig : {SIGHUP, SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    {
      SdlHost host;
      PC pc(host, dir);
      host.poll(pc);
      ASSERT_EQ(::raise(sig), 0);
      EXPECT_THROW(host.poll(pc), QuitRequested);
      EXPECT_TRUE(host.closed());
    }
    struct sigaction after {};
    ::sigaction(sig, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_DFL) << "the window left its handler behind";
  }
  ::signal(SIGHUP, SIG_IGN);
  {
    SdlHost host;
    PC pc(host, dir);
    ASSERT_EQ(::raise(SIGHUP), 0);
    EXPECT_NO_THROW(host.poll(pc));
    EXPECT_FALSE(host.closed());
  }
  struct sigaction after {};
  ::sigaction(SIGHUP, nullptr, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
  ::signal(SIGHUP, SIG_DFL);
}

}  // namespace
}  // namespace vorn
