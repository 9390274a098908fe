// The game ended by a signal while its voice player runs: SIGHUP (the
// terminal went away), SIGINT (Ctrl+C) and SIGTERM (the session ends) each
// leave as the window's close button does. The settings are written back,
// the recording is closed and plays again, the voice player is gone, the
// game's files have their names back, and the game ends with status 0.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "formats/replay.hpp"
#include "support/spawn.hpp"

namespace fs = std::filesystem;

namespace {

using vorn::test::Clock;
using vorn::test::slurp;
using vorn::test::start;
using vorn::test::wait_for;

// A process whose parent is pid, or 0.
pid_t child_of(pid_t pid) {
  for (const fs::directory_entry& e : fs::directory_iterator("/proc")) {
    const std::string stat = slurp(e.path() / "stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == pid) return static_cast<pid_t>(std::stol(e.path().filename().string()));
  }
  return 0;
}

class EndingSignals : public ::testing::TestWithParam<int> {};

TEST_P(EndingSignals, EndsTheGameAsClosingTheWindowDoes) {
  const int sig = GetParam();
  const fs::path dir = fs::temp_directory_path() / ("vorn-signals-" + std::to_string(::getpid()) + "-" +
                                                    std::to_string(sig));
  fs::remove_all(dir);
  const fs::path game = dir / "game", config = dir / "config" / "vorn" / "vorn.conf", state = dir / "state";
  fs::create_directories(game);
  fs::create_directories(config.parent_path());
  for (const fs::directory_entry& e : fs::directory_iterator(VORN_DATA))
    if (e.is_regular_file()) fs::copy_file(e.path(), game / e.path().filename());
  // The Sound Blaster Pro, chosen before: the title page's voice is the voice player.
  std::ofstream(game / "sound.cop", std::ios::binary) << "\" 1\"\r\n";
  std::ofstream(config) << "# mine\nask_processor_and_sound = false\n";

  const pid_t pid = start({VORN_GAME, "--dir", game.string()},
                          {"HOME=" + dir.string(), "XDG_CONFIG_HOME=" + (dir / "config").string(),
                           "XDG_STATE_HOME=" + state.string(), "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"},
                          dir / "out", dir / "err");
  ASSERT_GT(pid, 0);
  pid_t player = 0;
  for (const auto give_up = Clock::now() + std::chrono::seconds(20); !player && Clock::now() < give_up;)
    if (!(player = child_of(pid))) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!player) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    FAIL() << "the voice player never started: " << slurp(dir / "err");
  }
  ASSERT_EQ(::kill(pid, sig), 0);
  const int status = wait_for(pid, std::chrono::seconds(30));
  ASSERT_NE(status, -1) << "the game did not end";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << slurp(dir / "err");

  // The voice player, in a process group of its own, went with the game.
  const int left = ::killpg(player, 0), why = errno;
  EXPECT_TRUE(left == -1 && why == ESRCH) << "the voice player's group is still there";
  EXPECT_TRUE(fs::exists(game / "sound.pch")) << "the voice player was left under its playing name";

  const std::string settings = slurp(config);
  EXPECT_TRUE(settings.starts_with("# mine\nask_processor_and_sound = false\n")) << settings;
  EXPECT_NE(settings.find("window_width = "), std::string::npos) << settings;

  const fs::path recording = state / "vorn" / "last.vrec";
  const vorn::Recording rec = vorn::read_recording(recording);
  EXPECT_FALSE(rec.truncated) << "the recording was not closed";
  EXPECT_FALSE(rec.damage) << rec.damage->why;
  const int replayed = wait_for(start({VORN_RUN, "--replay", recording.string(), "--out", dir.string()}, {},
                                      dir / "replay-out", dir / "replay-err"),
                                std::chrono::seconds(60));
  EXPECT_TRUE(WIFEXITED(replayed) && WEXITSTATUS(replayed) == 0) << slurp(dir / "replay-err");
  EXPECT_EQ(slurp(dir / "replay-err"), "");
  fs::remove_all(dir);
}

// Each signal on its own, so that they run side by side.
INSTANTIATE_TEST_SUITE_P(EachSignal, EndingSignals, ::testing::Values(SIGHUP, SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGHUP ? "Hangup" : info.param == SIGINT ? "Interrupt" : "Terminate");
                         });

}  // namespace
