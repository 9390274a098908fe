// The game started as a player starts it, on SDL's dummy display: a second
// copy in the same game directory says so and ends at once, from a terminal
// or from the desktop; --fullscreen and --window count for the one run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "hosts/game_lock.hpp"
#include "support/spawn.hpp"
#include "support/test_folder.hpp"

namespace {

namespace fs = std::filesystem;
using vorn::test::Clock;
using vorn::test::slurp;
using vorn::test::start;
using vorn::test::wait_for;

class GameStart : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = vorn::test::fresh_test_folder("start");
    game = dir / "game";
    config = dir / "config" / "vorn" / "vorn.conf";
    fs::create_directories(game);
    fs::create_directories(config.parent_path());
    for (const fs::directory_entry& e : fs::directory_iterator(VORN_DATA))
      if (e.is_regular_file()) fs::copy_file(e.path(), game / e.path().filename());
  }
  void TearDown() override { fs::remove_all(dir); }

  pid_t start_game(std::vector<std::string> args, const fs::path& in = "/dev/null",
                   std::vector<std::string> env = {}) {
    args.insert(args.begin(), {VORN_GAME, "--dir", game.string()});
    env.insert(env.end(), {"HOME=" + dir.string(), "XDG_CONFIG_HOME=" + (dir / "config").string(),
                           "XDG_STATE_HOME=" + (dir / "state").string(), "SDL_VIDEODRIVER=dummy",
                           "SDL_AUDIODRIVER=dummy"});
    return start(args, env, dir / "out", dir / "err", in);
  }

  fs::path dir, game, config;
};

// The lock is taken here, as the first copy takes it.
TEST_F(GameStart, ASecondCopySaysWhereTheFirstRunsAndEndsAtOnce) {
  std::string error;
  const std::optional<vorn::GameLock> first = vorn::GameLock::take(game, error);
  ASSERT_TRUE(first) << error;

  // A terminal: the player reads the line there, no box waits for a click.
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  const fs::path terminal_side = ::ptsname(terminal);
  struct Case {
    const char* started_from;
    fs::path in;
    std::vector<std::string> env;
  };
  // Without a terminal and without a display there is no box to show either.
  const Case cases[] = {
      {"a terminal with a display", terminal_side, {"DISPLAY=:4242"}},
      {"no terminal, no display", "/dev/null", {"DISPLAY=", "WAYLAND_DISPLAY="}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.started_from);
    const auto before = Clock::now();
    const pid_t second = start_game({}, c.in, c.env);
    ASSERT_GT(second, 0);
    const int status = wait_for(second, std::chrono::seconds(5));
    ASSERT_NE(status, -1) << "the second copy did not end";
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(3));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(slurp(dir / "err"), "vorn is already running in " + fs::absolute(game).string() + "\n");
  }
  ::close(terminal);
}

// The file's fullscreen stays as it was whatever the command line said;
// only a switch of the player's in this run changes it.
TEST_F(GameStart, TheCommandLinesFullscreenIsNotRemembered) {
  struct Case {
    const char* file_says;
    const char* flag;
  };
  const Case cases[] = {{"false", "--fullscreen"}, {"true", "--window"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    const std::string before = std::string("ask_processor_and_sound = false\nfullscreen = ") + c.file_says + "\n";
    std::ofstream(config) << before;
    const pid_t pid = start_game({c.flag});
    ASSERT_GT(pid, 0);
    // Up to the title page, then ended as the session's end ends it.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    const int status = wait_for(pid, std::chrono::seconds(30));
    ASSERT_NE(status, -1) << "the game did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(dir / "err");
    const std::string after = slurp(config);
    EXPECT_TRUE(after.starts_with(before)) << after;
    EXPECT_NE(after.find("window_width = "), std::string::npos) << "the window's size was not remembered:\n" << after;
  }
}

// "last" is the newest recording: none yet is said so; after a session it
// is that session, which plays until the player leaves.
TEST_F(GameStart, ReplayLastIsTheNewestRecording) {
  const pid_t none = start_game({"--replay", "last"});
  ASSERT_GT(none, 0);
  int status = wait_for(none, std::chrono::seconds(30));
  ASSERT_NE(status, -1);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_EQ(slurp(dir / "err"),
            "vorn: --replay last: no session has been recorded yet in " + (dir / "state" / "vorn").string() + "\n");

  std::ofstream(config) << "ask_processor_and_sound = false\n";
  const pid_t session = start_game({});
  ASSERT_GT(session, 0);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_EQ(::kill(session, SIGTERM), 0);
  ASSERT_NE(wait_for(session, std::chrono::seconds(30)), -1);
  ASSERT_TRUE(fs::exists(dir / "state" / "vorn" / "last.vrec"));

  const pid_t replay = start_game({"--replay", "last"});
  ASSERT_GT(replay, 0);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_EQ(::kill(replay, SIGTERM), 0);
  status = wait_for(replay, std::chrono::seconds(30));
  ASSERT_NE(status, -1) << "the theatre did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(dir / "err");
  EXPECT_EQ(slurp(dir / "err"), "");
}

}  // namespace
