// The theatre in a window on an X server: the player's keys and pointer,
// sent as the window receives them, bring the window to the screen a
// straight replay shows at the moment they ask for, whether the seek runs
// on, back (the game's run starts afresh) or out of the end; and only the
// recorded pace has sound.
#include <gtest/gtest.h>

#include <SDL.h>
#include <zlib.h>

#include <chrono>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "formats/dump.hpp"
#include "formats/replay.hpp"
#include "programs/recorded_game.hpp"
#include "hosts/headless/replay_seeker.hpp"
#include "hosts/sdl/sdl_host.hpp"
#include "hosts/sdl/window_replay.hpp"
#include "hosts/temp_game_dir.hpp"
#include "hosts/theatre/theatre.hpp"
#include "hosts/theatre/theatre_run.hpp"
#include "hosts/window_layout.hpp"
#include "machine/pc.hpp"
#include "screens/pace.hpp"
#include "screens/program.hpp"
#include "video/video.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;

const fs::path kGoldens = fs::path(VORN_SOURCE_DIR) / "tests/golden";
const fs::path kData = fs::path(VORN_BINARY_DIR) / "data";

// What a picture and a text dump of the screen would hold.
std::string screen_shown(const Screen& s) {
  std::string shown = text_dump(s);
  for (int y = 0; y < Screen::kHeight; ++y)
    for (int x = 0; x < Screen::kMaxWidth; ++x) shown += static_cast<char>(s.pixel(x, y));
  return shown;
}

// One thing the player does: a key (with Shift or not), or a click on the
// timeline at a share of its width.
struct Act {
  SDL_Keycode key = SDLK_UNKNOWN;
  bool shift = false;
  double click_at = -1;
};
Act key(SDL_Keycode k) { return {.key = k}; }
Act shifted(SDL_Keycode k) { return {.key = k, .shift = true}; }
Act click(double fraction) { return {.click_at = fraction}; }

// The window the host opened: the shown one named vorn.
SDL_Window* game_window() {
  for (Uint32 id = 1; id < 16; ++id)
    if (SDL_Window* w = SDL_GetWindowFromID(id);
        w && std::string(SDL_GetWindowTitle(w)) == "vorn" && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN))
      return w;
  return nullptr;
}

void send(const Act& a, const TimelineBar& bar, Uint32 window_id) {
  SDL_Event e{};
  if (a.click_at >= 0) {
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.windowID = window_id;
    e.button.x = bar.x + int(a.click_at * bar.w);
    e.button.y = bar.y + bar.h / 2;
    SDL_PushEvent(&e);
    e.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&e);
    return;
  }
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = a.key;
  e.key.keysym.mod = a.shift ? KMOD_LSHIFT : KMOD_NONE;
  SDL_PushEvent(&e);
}

// Time enough for a seek in the session to finish, under the sanitizers too.
constexpr Uint32 kSeekTime = 1000;

class TheatreWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    rec = read_recording(kGoldens / "won_game.vrec");
    options = start_options_of(rec, Language::Italian);
    seeker_dir = std::make_unique<TempGameDir>(kData);
    seeker = std::make_unique<ReplaySeeker>(rec, seeker_dir->path(), seeker_dir->delivered(), game());
  }

  std::function<int(PC&)> game() {
    return [this](PC& pc) {
      ++runs;
      return run_vorn_with(pc, options);
    };
  }

  // Shows the recording; each group of acts is sent a while after the one
  // before (time enough for a seek to finish), and Esc after the last. The
  // theatre stands still throughout, so where it lands depends only on the
  // acts and their order.
  TheatreResult watch(const std::vector<std::vector<Act>>& groups, const fs::path& clip_folder = {}) {
    SdlHost host;
    TempGameDir dir(kData);
    restore_recorded_files(rec, dir.path());
    // Where the timeline stands in the window (whose points are its pixels here).
    SDL_Window* window = game_window();
    EXPECT_NE(window, nullptr);
    int ww = 640, wh = 480;
    if (window) SDL_GetWindowSize(window, &ww, &wh);
    const PictureRect picture = picture_rect(ww, wh, Scaling::Fit);
    const TimelineBar bar = timeline_bar(picture.x, picture.y, picture.w, picture.h);
    const Uint32 id = window ? SDL_GetWindowID(window) : 0;
    std::thread player([&] {
      for (const auto& group : groups) {
        SDL_Delay(kSeekTime);
        for (const Act& a : group) send(a, bar, id);
      }
      SDL_Delay(kSeekTime);
      send(key(SDLK_ESCAPE), bar, id);
    });
    TheatreOptions theatre;
    theatre.lane_step_ms = kLaneStepMs;
    if (!clip_folder.empty()) {
      theatre.save_clip = clips_as_mp4(kData, game());
      theatre.clip_folder = clip_folder;
    }
    runs = 0;
    TheatreResult r = show_recording_in_window(host, dir.path(), dir.delivered(), rec, "test", game(), theatre);
    player.join();
    return r;
  }

  Recording rec;
  StartOptions options;
  std::unique_ptr<TempGameDir> seeker_dir;
  std::unique_ptr<ReplaySeeker> seeker;
  int runs = 0;
};

// One seek or a few: the keys and clicks sent, where the theatre lands (from
// the session's markers and length), and whether the game's run had to start
// afresh to get there.
struct SeekCase {
  const char* name;
  std::vector<std::vector<Act>> groups;
  double (*lands_at)(const std::vector<double>& markers, double length);
  bool restarted;
};

class TheatreWindowSeek : public TheatreWindow, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(TheatreWindowSeek, ShowsWhatAStraightReplayShowsThen) {
  std::vector<double> markers;
  for (const TimedMoment& m : seeker->moments()) markers.push_back(std::ceil(m.ms));
  ASSERT_GE(markers.size(), 5u);
  const double length = seeker->length_ms();
  const SeekCase& c = GetParam();
  const TheatreResult r = watch(c.groups);
  EXPECT_EQ(r.status, 0);
  // A click lands within a pixel's share of the session.
  EXPECT_NEAR(r.position_ms, c.lands_at(markers, length), c.groups.back().back().click_at >= 0 ? length / 500 : 0);
  // Compared whole, but not printed: a screen is 128 000 pixels.
  EXPECT_TRUE(screen_shown(r.screen) == screen_shown(seeker->screen_at(r.position_ms)))
      << "the window's screen:\n" << text_dump(r.screen);
  if (c.restarted) {
    EXPECT_GE(runs, 2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachSeek, TheatreWindowSeek,
    ::testing::Values(
        SeekCase{"OnBackAndOnAgain",
                 {{key(SDLK_SPACE), key(SDLK_HOME), shifted(SDLK_RIGHT), shifted(SDLK_RIGHT)},
                  {key(SDLK_LEFT), key(SDLK_LEFT)},
                  {key(SDLK_RIGHT)}},
                 [](const std::vector<double>&, double) { return 55000.0; }, true},
        // The first marker, the game's start; two more (a sextet and its
        // object come at once), and back to the one before.
        SeekCase{"TheMarkers",
                 {{key(SDLK_SPACE), key(SDLK_HOME), key(SDLK_PAGEDOWN), key(SDLK_PAGEDOWN), key(SDLK_PAGEDOWN)},
                  {key(SDLK_PAGEUP)}},
                 [](const std::vector<double>& markers, double) { return markers[1]; }, true},
        SeekCase{"LaneStepsFromTheStartAfterTheEnd",
                 {{key(SDLK_SPACE), key(SDLK_END)},
                  {key(SDLK_HOME), key(SDLK_PERIOD), key(SDLK_PERIOD), key(SDLK_PERIOD)},
                  {key(SDLK_COMMA)}},
                 [](const std::vector<double>&, double) { return 2 * kLaneStepMs; }, true},
        SeekCase{"PlayedToTheEndWhereItStays", {{key(SDLK_END)}},
                 [](const std::vector<double>&, double length) { return length; }, false},
        SeekCase{"AClickOnTheTimeline", {{key(SDLK_SPACE), click(0.5)}},
                 [](const std::vector<double>&, double length) { return std::round(length / 2); }, false}),
    [](const ::testing::TestParamInfo<SeekCase>& info) { return std::string(info.param.name); });

// V saves the stretch between the marks around the moment shown as an MP4
// in the clip folder, made when missing.
TEST_F(TheatreWindow, VSavesTheClipBetweenTheMarksAsAnMp4) {
  std::vector<double> markers;
  for (const TimedMoment& m : seeker->moments()) markers.push_back(std::ceil(m.ms));
  ASSERT_GE(markers.size(), 2u);
  const fs::path folder = seeker_dir->path() / "clips";
  const TheatreResult r = watch({{key(SDLK_SPACE), key(SDLK_HOME), key(SDLK_PAGEDOWN)}, {key(SDLK_v)}}, folder);
  EXPECT_EQ(r.status, 0);
  std::vector<fs::path> clips;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) clips.push_back(e.path());
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0].extension(), ".mp4");
  EXPECT_EQ(clips[0].filename().string().rfind("vorn-", 0), 0u) << clips[0];
  const std::string probe = "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + clips[0].string() + "'";
  FILE* pipe = ::popen(probe.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char text[64] = {};
  const std::size_t n = std::fread(text, 1, sizeof text - 1, pipe);
  ::pclose(pipe);
  ASSERT_GT(n, 0u);
  EXPECT_NEAR(std::stod(text) * 1000, markers[1] - markers[0], 1000.0 / 60 + 1);
}

// The sound is the recorded one at 1x only: at any other speed, paused, or
// racing to a moment, the window's time is not the player's, so a voice's
// player runs silent (and the speaker's notes are dropped alike).
TEST_F(TheatreWindow, OnlyTheRecordedPacePlaysSound) {
  SdlHost host;
  TheatreRun run(Theatre(60000, {}, kLaneStepMs));
  TheatreClock& clock = run.theatre().clock();
  host.set_replaying();
  EXPECT_FALSE(host.has(HostFeature::VirtualTime));
  host.set_theatre(&run);
  EXPECT_FALSE(host.has(HostFeature::VirtualTime)) << "1x, playing";
  clock.faster(0);
  EXPECT_TRUE(host.has(HostFeature::VirtualTime)) << "2x";
  clock.slower(0);
  clock.slower(0);
  EXPECT_TRUE(host.has(HostFeature::VirtualTime)) << "half speed";
  clock.faster(0);
  clock.pause(0);
  EXPECT_TRUE(host.has(HostFeature::VirtualTime)) << "paused";
  clock.play(0);
  clock.jump(0, 30000);
  host.start_run();  // a fresh run races to 30 s
  EXPECT_TRUE(host.has(HostFeature::VirtualTime)) << "racing";
}

// A recording that takes long to make ready (millions of the clock's
// readings) says how far it has come, and Esc or the window's closing (as
// SIGTERM comes) is answered at once, not when it is ready.
TEST(TheatreWindowPreparing, LeavingIsAnsweredAtOnce) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
  const std::string readings(std::size_t{6} << 20, '\0');
  uLongf size = compressBound(static_cast<uLong>(readings.size()));
  std::string z(size, '\0');
  compress2(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(readings.data()),
            static_cast<uLong>(readings.size()), 9);
  z.resize(size);
  const Recording rec = parse_recording(std::string("VORNREC\x1a\x01\x00\x00", 11) + z);
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "closed" : "Esc");
    SdlHost host;
    TempGameDir dir(kData);
    std::chrono::steady_clock::time_point asked;
    std::thread player([&] {
      SDL_Delay(300);
      asked = std::chrono::steady_clock::now();
      SDL_Event e{};
      if (closed) {
        e.type = SDL_QUIT;
      } else {
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = SDLK_ESCAPE;
      }
      SDL_PushEvent(&e);
    });
    TheatreOptions theatre;
    theatre.lane_step_ms = kLaneStepMs;
    const StartOptions options{.ask_questions = true, .slow_lane_step = SlowLaneStep::KeyBeforeWait};
    const TheatreResult r = show_recording_in_window(host, dir.path(), dir.delivered(), rec, "test",
                                                     [&](PC& pc) { return run_vorn_with(pc, options); }, theatre);
    const auto answered = std::chrono::steady_clock::now();
    player.join();
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(host.closed());
    EXPECT_LT(answered - asked, std::chrono::seconds(1));
  }
}

}  // namespace
}  // namespace vorn
