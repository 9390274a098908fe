// One copy per game directory: a second is refused, and the lock goes with
// the process that held it, however it ended.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "hosts/game_lock.hpp"
#include "support/game_dir.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;

// Runs a command and gives back its exit status and what it wrote on stderr.
int run(const std::string& command, std::string& err) {
  const std::string line = command + " 2>&1 >/dev/null";
  FILE* p = ::popen(line.c_str(), "r");
  if (!p) return -1;
  err.clear();
  std::array<char, 256> buf;
  while (std::fgets(buf.data(), buf.size(), p)) err += buf.data();
  const int status = ::pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(GameLock, ASecondHolderIsRefusedAndAKilledHolderLeavesNoLock) {
  test::GameDir dir;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string error;
    auto lock = GameLock::take(dir.path(), error);
    const char ok = lock ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    for (;;) ::pause();
  }
  char got = 0;
  ASSERT_EQ(::read(ready[0], &got, 1), 1);
  ASSERT_EQ(got, 'y');
  std::string error;
  EXPECT_FALSE(GameLock::take(dir.path(), error));
  EXPECT_TRUE(error.empty()) << error;

  // The first copy dies without a chance to clean up.
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  auto lock = GameLock::take(dir.path(), error);
  EXPECT_TRUE(lock);
  // Held again in this process: released when it goes.
  lock.reset();
  EXPECT_TRUE(GameLock::take(dir.path(), error));
}

TEST(GameLock, TheGameRefusesToStartTwiceInOneDirectory) {
  test::GameDir dir;
  std::string error;
  const auto held = GameLock::take(dir.path(), error);
  ASSERT_TRUE(held);
  std::string err;
  // No display: the refusal comes before the window, on stderr.
  const int status = run("env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy " VORN_BINARY_DIR "/vorn --dir '" +
                             dir.path().string() + "'",
                         err);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, "vorn is already running in " + fs::absolute(dir.path()).string() + "\n");
}

}  // namespace
}  // namespace vorn
