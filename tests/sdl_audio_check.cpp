#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "hosts/sdl/sdl_audio.hpp"
#include "sound_measure.hpp"

using namespace vorn;
using vorn::testing::Sounding;
using vorn::testing::soundings;
namespace fs = std::filesystem;

namespace {

double wall_ms() {
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void sleep_until_ms(double t) {
  while (wall_ms() < t) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Whether this process has the file open.
bool holds_open(const fs::path& file) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
    std::error_code ec2;
    if (fs::read_symlink(e.path(), ec2) == file) return true;
  }
  return false;
}

std::vector<std::int16_t> read_samples(const fs::path& raw) {
  std::ifstream in(raw, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

}  // namespace

// A tune as the speaker hands it over: the notes keep their pitch, their
// lengths and their distances once played by a device with a clock of its own.
TEST(SdlAudio, PlaysTheNotesAtTheirTimes) {
  const fs::path raw = fs::temp_directory_path() / ("vorn-sdl-audio-" + std::to_string(::getpid()) + ".raw");
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  {
    SdlAudio audio(wall_ms);
    ASSERT_TRUE(audio.ok());
    // Queued well ahead, so that a busy machine cannot make the test late.
    const double t0 = wall_ms() + 200;
    audio.note({t0, t0 + 300, 1047});
    audio.note({t0 + 300, t0 + 350, 0});
    audio.note({t0 + 350, t0 + 550, 2093});
    audio.note({t0 + 550, t0 + 555.5, 4000});
    audio.note({t0 + 555.5, t0 + 600, 0});
    audio.stop(t0 + 450);  // cuts the second note to 100 ms and drops the rest
    sleep_until_ms(t0 + 800);
  }
  std::ifstream in(raw, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  fs::remove(raw);
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  const auto found = soundings(samples, 44100);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_NEAR(found[0].hz, 1047, 1);
  EXPECT_NEAR(found[1].hz, 2093, 1);
  EXPECT_NEAR(found[0].end_ms - found[0].start_ms, 300, 3);
  EXPECT_NEAR(found[1].end_ms - found[1].start_ms, 100, 1);
  EXPECT_NEAR(found[1].start_ms - found[0].start_ms, 350, 3.5);
}

// While a child program runs the device is closed, so that the program can
// open it, and afterwards it plays on the host's clock again: a note queued
// meanwhile and one queued after keep their times. (The disk device starts its
// file anew when it is opened again.)
TEST(SdlAudio, LetsTheDeviceGoWhileAChildRuns) {
  const fs::path raw = fs::temp_directory_path() / ("vorn-sdl-audio-child-" + std::to_string(::getpid()) + ".raw");
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  double reopened = 0;
  {
    SdlAudio audio(wall_ms);
    ASSERT_TRUE(audio.ok());
    EXPECT_TRUE(holds_open(raw));
    audio.release();
    EXPECT_FALSE(audio.ok());
    EXPECT_FALSE(holds_open(raw));
    audio.release();  // twice changes nothing
    const double t0 = wall_ms();
    audio.note({t0 + 300, t0 + 500, 1047});
    sleep_until_ms(t0 + 100);
    reopened = wall_ms();
    audio.reacquire();
    ASSERT_TRUE(audio.ok());
    EXPECT_TRUE(holds_open(raw));
    audio.note({t0 + 500, t0 + 600, 0});
    audio.note({t0 + 600, t0 + 700, 2093});
    audio.reacquire();  // without a release, nothing to do
    EXPECT_TRUE(audio.ok());
    sleep_until_ms(t0 + 900);
    const auto found = soundings(read_samples(raw), 44100);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NEAR(found[0].hz, 1047, 1);
    EXPECT_NEAR(found[1].hz, 2093, 1);
    EXPECT_NEAR(found[0].end_ms - found[0].start_ms, 200, 2);
    EXPECT_NEAR(found[1].end_ms - found[1].start_ms, 100, 1);
    EXPECT_NEAR(found[1].start_ms - found[0].start_ms, 300, 3);
    // The file began about one buffer and the lead (17 ms) before the
    // moment it was opened again, on the host's clock.
    EXPECT_NEAR(found[0].start_ms, t0 + 300 - reopened + 16.6, 12);
  }
  fs::remove(raw);
}

// No device to be had: of what the sound libraries say about it, only vorn's
// own line reaches the error stream.
TEST(SdlAudio, SaysOnlyItsOwnLineWhenThereIsNoDevice) {
  ::setenv("SDL_AUDIODRIVER", "alsa", 1);
  ::setenv("AUDIODEV", "vorn_no_such_device", 1);
  const fs::path err = fs::temp_directory_path() / ("vorn-sdl-audio-err-" + std::to_string(::getpid()) + ".txt");
  const int saved = ::dup(2);
  {
    std::fflush(stderr);
    std::FILE* f = std::fopen(err.c_str(), "w");
    ASSERT_NE(f, nullptr);
    ::dup2(::fileno(f), 2);
    std::fclose(f);
    SdlAudio audio(wall_ms);
    EXPECT_FALSE(audio.ok());
    audio.note({0, 100, 440});  // plays silently
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
  }
  ::unsetenv("AUDIODEV");
  std::ifstream in(err);
  const std::string said((std::istreambuf_iterator<char>(in)), {});
  fs::remove(err);
  EXPECT_EQ(said.rfind("vorn: no audio device (", 0), 0u) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  EXPECT_NE(said.find("); playing silently\n"), std::string::npos) << said;
}
