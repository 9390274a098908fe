/*
 * Runs the voice player in both ways it is started, as a command typed in a PC and as a process of
 * its own, and judges it by the WAV file it leaves, the first row of the screen and its exit
 * status. The fixture gives each test a new folder holding the program and sets the environment
 * variables that steer the player. Those belong to the whole test process, so a test changes them
 * before the run they are meant for.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "machine/pc.hpp"
#include "formats/voc.hpp"
#include "sound_measure.hpp"
#include "sound_test_host.hpp"

// POSIX leaves this declaration to the program. run_player passes it on, so the child sees the
// variables set by the tests.
extern char** environ;

using namespace vorn;
using vorn::testing::SoundTestHost;
namespace fs = std::filesystem;

namespace {

// A second of 1000 Hz at 11025 Hz, as the voices are stored.
std::vector<std::uint8_t> tone_voice() {
  // Unsigned 8-bit samples around 128; an amplitude of 100 keeps them between 28 and 228, inside a
  // byte.
  std::vector<std::uint8_t> s;
  for (int i = 0; i < 11025; ++i)
    s.push_back(static_cast<std::uint8_t>(std::lround(128 + 100 * std::sin(2 * std::numbers::pi * 1000 * i / 11025.0))));
  return encode_voc(11025, s);
}

void write(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // player opens it.
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string row_text(const PC& pc, int row) {
  std::string s;
  for (int c = 1; c <= pc.screen().columns(); ++c) s += static_cast<char>(pc.screen().cell(row, c).ch);
  // On a blank row the search gives npos, and npos + 1 wraps to 0, which yields an empty string.
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// The exit status of the player started directly, and how long it ran.
int run_player(const std::vector<std::string>& args, const fs::path& dir, double& seconds) {
  std::vector<std::string> a = {VORN_VPLAY};
  a.insert(a.end(), args.begin(), args.end());
  // These pointers lead into the strings of a, which must stay unchanged until the spawn; the list
  // has to end in a null pointer.
  std::vector<char*> argv;
  for (std::string& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Only the child changes folder, so it finds the voices by bare name while the test process
  // stays where it is.
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, a[0].c_str(), &fa, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  waitpid(pid, &status, 0);
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A player ended by a signal gives -1, which no expected status matches.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class VoicePlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "vorn-voices-XXXXXX").string();
    // mkdtemp writes the folder's name over the X's, so it needs a writable string.
    dir = ::mkdtemp(t.data());
    fs::copy_file(VORN_VPLAY, dir / "vplay.exe");
    wav = dir / "heard.wav";
    ::setenv("VORN_VOICE_WAV", wav.c_str(), 1);
    ::unsetenv("VORN_VOICE_SILENT");
  }
  // Without this a later test would inherit the WAV path or the broken audio driver.
  // VORN_VOICE_SILENT is cleared in SetUp instead.
  void TearDown() override {
    ::unsetenv("VORN_VOICE_WAV");
    ::unsetenv("SDL_AUDIODRIVER");
    fs::remove_all(dir);
  }
  fs::path dir, wav;
  SoundTestHost host;
};

}  // namespace

TEST_F(VoicePlayer, PlaysTheVoiceTheGameNames) {
  write(dir / "final.voc", tone_voice());
  host.virtual_time = false;
  PC pc(host, dir);
  pc.run_command("vplay /q final");
  EXPECT_EQ(row_text(pc, 1), "");  // quiet: prints nothing
  int rate = 0;
  const auto samples = vorn::testing::read_wav(wav, rate);
  const auto heard = vorn::testing::soundings(samples, rate);
  // The voice is stored at 11025 Hz, so the player has resampled it.
  EXPECT_EQ(rate, 44100);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_NEAR(heard[0].hz, 1000, 10);
  EXPECT_NEAR(heard[0].end_ms - heard[0].start_ms, 1000, 10);
}

TEST_F(VoicePlayer, SaysWhatIsWrong) {
  struct Row {
    const char* line;
    const char* file;  // what final.voc holds: a voice, a damaged one, or nothing
    const char* says;
  };
  std::vector<std::uint8_t> damaged = tone_voice();
  // Half the file keeps the header and about half a second of sound. The message's byte 34 is
  // where the cut block starts, eight bytes after the 26 of the header.
  damaged.resize(damaged.size() / 2);
  const Row rows[] = {
      {"vplay final", "voice", "vorn voice player 1.0 - Creative Voice Files through the sound device"},
      {"vplay /q final", "damaged", "vplay: final.voc: truncated block at byte 34"},
      {"vplay /q final", "", "vplay: cannot read final.voc"},
      {"vplay /q", "voice", "vplay: no voice named (vplay /q NAME plays NAME.voc)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    // Removed first, so that the row without a file does not find the voice of the row before.
    fs::remove(dir / "final.voc");
    if (std::string(r.file) == "voice") write(dir / "final.voc", tone_voice());
    if (std::string(r.file) == "damaged") write(dir / "final.voc", damaged);
    // A new PC for each row starts with a clean screen, so row 1 belongs to this command.
    PC pc(host, dir);
    pc.run_command(r.line);
    EXPECT_EQ(row_text(pc, 1), r.says);
  }
  // What was valid of the damaged voice is heard.
  write(dir / "final.voc", damaged);
  PC pc(host, dir);
  pc.run_command("vplay /q final");
  int rate = 0;
  const auto samples = vorn::testing::read_wav(wav, rate);
  const auto heard = vorn::testing::soundings(samples, rate);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_NEAR(heard[0].end_ms - heard[0].start_ms, 500, 10);
}

TEST_F(VoicePlayer, ExitStatus) {
  write(dir / "final.voc", tone_voice());
  std::vector<std::uint8_t> damaged = tone_voice();
  damaged.resize(1000);
  write(dir / "broken.voc", damaged);
  double seconds = 0;
  EXPECT_EQ(run_player({"/q", "final"}, dir, seconds), 0);
  // A name in capitals must find final.voc too.
  EXPECT_EQ(run_player({"/q", "FINAL"}, dir, seconds), 0);
  // A damaged voice counts as a failure even though its valid part is played.
  EXPECT_EQ(run_player({"/q", "broken"}, dir, seconds), 1);
  EXPECT_EQ(run_player({"/q", "missing"}, dir, seconds), 1);
  // In virtual time the voice is read and nothing is heard.
  ::unsetenv("VORN_VOICE_WAV");
  // The runs above left this file; it has to go for the check below to mean anything.
  fs::remove(wav);
  ::setenv("VORN_VOICE_SILENT", "1", 1);
  EXPECT_EQ(run_player({"/q", "final"}, dir, seconds), 0);
  EXPECT_EQ(run_player({"/q", "broken"}, dir, seconds), 1);
  EXPECT_FALSE(fs::exists(wav));
  // No audio device: it ends at once.
  ::unsetenv("VORN_VOICE_SILENT");
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_EQ(run_player({"/q", "final"}, dir, seconds), 1);
  // The voice lasts a second, so a player that waited it out without a device would fail here.
  EXPECT_LT(seconds, 0.5);
}

TEST_F(VoicePlayer, IsSilentInVirtualTime) {
  write(dir / "final.voc", tone_voice());
  ::unsetenv("VORN_VOICE_WAV");
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);  // a device would be an error
  PC pc(host, dir);
  const auto start = std::chrono::steady_clock::now();
  pc.run_command("vplay /q final");
  // Less than the voice's one second, so the command did not wait for it to play.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.5);
  EXPECT_EQ(row_text(pc, 1), "");
}
