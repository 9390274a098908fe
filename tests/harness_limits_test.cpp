// vorn-run given what a hostile user would give it: it answers with a message
// that names the file and a status that says so, at once and in little memory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "support/recording_of_events.hpp"
#include "support/test_folder.hpp"

namespace fs = std::filesystem;

namespace {

class HarnessLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = vorn::test::fresh_test_folder("limits");
    fs::create_directories(dir / "game");
    fs::create_directories(dir / "out");
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs vorn-run with args after `prefix` (a shell command that ends with
  // exec); its exit status, or 128 and the signal that ended it.
  int run(const std::string& args, const std::string& prefix = "") {
    const std::string cmd = prefix + "'" + VORN_BINARY_DIR + "/tools/vorn-run/vorn-run' --dir '" +
                            (dir / "game").string() + "' --out '" + (dir / "out").string() + "' " + args + " 2>'" +
                            (dir / "stderr").string() + "' >/dev/null";
    const int status = std::system(cmd.c_str());
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string message() {
    std::ifstream in(dir / "stderr", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

  fs::path dir;
};

// A recording without record files whose events inflate to `events` clock
// reads of 0 ms each.
std::string recording_of_clock_reads(std::size_t events) {
  return vorn::test::recording_of_events(std::string(events, '\0'));
}

}  // namespace

TEST_F(HarnessLimits, WhatIsNoScriptOrRecordingIsRefusedByName) {
  struct Row {
    const char* what;
    std::function<void(const fs::path&)> make;  // makes the file given
    const char* option;
    const char* says;
  };
  const auto fifo = [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); };
  const Row rows[] = {
      {"a directory as the script", [](const fs::path& p) { fs::create_directory(p); }, "--script", "not a plain file"},
      {"a named pipe as the script", fifo, "--script", "not a plain file"},
      {"no script at all", [](const fs::path&) {}, "--script", "no such file"},
      {"ten megabytes of typing",
       [&](const fs::path& p) { put(p, "type " + std::string(10 << 20, 'a') + "\n"); }, "--script",
       "larger than 1 MB"},
      {"a link to an endless device as the recording",
       [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "--replay", "is no plain file"},
      {"a named pipe as the recording", fifo, "--replay", "is no plain file"},
      {"64 MB of clock reads in 65 KB", [&](const fs::path& p) { put(p, recording_of_clock_reads(64 << 20)); },
       "--replay", "more than 8388608 events"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const fs::path file = dir / "input";
    fs::remove_all(file);
    r.make(file);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run(std::string(r.option) + " '" + file.string() + "'"), 2);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_NE(message().find(file.string()), std::string::npos) << message();
    EXPECT_NE(message().find(r.says), std::string::npos) << message();
    EXPECT_TRUE(fs::is_empty(dir / "out"));
  }
}

// Control characters of a bad script line reach the terminal only as escapes.
TEST_F(HarnessLimits, AScriptLineIsShownEscaped) {
  put(dir / "s", "idle\nfly\x1b]0;owned\x07\x1b[2J away\n");
  EXPECT_EQ(run("--script '" + (dir / "s").string() + "'"), 2);
  const std::string m = message();
  EXPECT_NE(m.find(R"(line 2: unknown directive "fly\x1b]0;owned\x07\x1b[2J")"), std::string::npos) << m;
  for (const char c : m) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << static_cast<int>(c);
}

// Past a file-size limit the run's own files cannot be written: vorn-run
// says so and ends with a failure, instead of being ended by the system.
TEST_F(HarnessLimits, AFileSizeLimitIsAFailedWriteNotASignal) {
  put(dir / "s", "idle\ndump title\n");
  EXPECT_EQ(run("--script '" + (dir / "s").string() + "'", "ulimit -f 1; exec "), 1);
  EXPECT_NE(message().find("cannot write " + (dir / "out").string()), std::string::npos) << message();
}

// A speaker recording that cannot be written fails the run, naming the file
// and the cause, like the run's other files.
TEST_F(HarnessLimits, AnUnwritableSpeakerRecordingFailsTheRun) {
  put(dir / "s", "idle\n");
  const fs::path wav = dir / "no-such-folder" / "speaker.wav";
  EXPECT_EQ(run("--script '" + (dir / "s").string() + "' --wav '" + wav.string() + "'"), 1);
  EXPECT_NE(message().find("cannot write " + wav.string() + ": No such file or directory"), std::string::npos)
      << message();
}
