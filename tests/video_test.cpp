// vorn-run --video from the outside: a golden session made into each format
// and read back with Debian's ffprobe and ffmpeg, which the tests alone use.
// The pictures must be those of --at at the same moments, the sound that of
// --wav at the same times, and a failed video must leave nothing behind.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "formats/replay.hpp"
#include "sound_measure.hpp"
#include "support/test_folder.hpp"

namespace fs = std::filesystem;

namespace {

const fs::path kGolden = fs::path(VORN_SOURCE_DIR) / "tests/golden";
const std::string kVornRun = std::string(VORN_BINARY_DIR) + "/tools/vorn-run/vorn-run";
// Short, with the title tune at its start and a game.
const fs::path kSession = kGolden / "slow_class.vrec";
constexpr double kFrameMs = 1000.0 / 60;

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// What a command prints on standard output, and its exit status.
struct Output {
  int status = -1;
  std::string out;
};

Output run(const std::string& command) {
  Output o;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return o;
  char buf[1 << 16];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) o.out.append(buf, n);
  const int status = ::pclose(pipe);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

// ffprobe's KEY=VALUE lines of a stream or of the container.
std::map<std::string, std::string> probe(const fs::path& file, const std::string& what) {
  const Output o = run("ffprobe -v error " + what + " -of default=noprint_wrappers=1 " + quoted(file));
  std::map<std::string, std::string> fields;
  std::istringstream lines(o.out);
  for (std::string line; std::getline(lines, line);)
    if (const auto eq = line.find('='); eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  return fields;
}

// The picture a player sees at `seconds` of a video, as 640 x 480 RGB.
std::string frame_at(const fs::path& video, double seconds) {
  const long n = std::lround(seconds * 60);
  return run("ffmpeg -v error -i " + quoted(video) + " -vf 'fps=60,select=eq(n\\," + std::to_string(n) +
             ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 -")
      .out;
}

// The --at dump of the same moment, its rows repeated to 480 as the window
// shows them and its pixels to 640 across.
std::string dump_at(const fs::path& dir, double seconds) {
  const fs::path folder = dir / ("at" + std::to_string(seconds));
  EXPECT_EQ(run(kVornRun + " --replay " + quoted(kSession) + " --at " + std::to_string(seconds) + " --out " +
                quoted(folder) + " >/dev/null 2>&1")
                .status,
            0);
  fs::path png;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".png") png = e.path();
  const std::string raw = run("ffmpeg -v error -i " + quoted(png) + " -f rawvideo -pix_fmt rgb24 -").out;
  const std::size_t width = raw.size() / (200 * 3);
  std::string out(640 * 480 * 3, '\0');
  if (width == 0) return out;
  for (std::size_t y = 0; y < 480; ++y)
    for (std::size_t x = 0; x < 640; ++x)
      for (std::size_t c = 0; c < 3; ++c)
        out[(y * 640 + x) * 3 + c] = raw[((y * 200 / 480) * width + x * width / 640) * 3 + c];
  return out;
}

double mean_difference(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return 255;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(int(std::uint8_t(a[i])) - int(std::uint8_t(b[i])));
  return sum / double(a.size());
}

// The sound track's stretches of sound, the codec's faint noise between them
// taken as silence.
std::vector<vorn::testing::Sounding> sound_of(const fs::path& video, const fs::path& wav) {
  EXPECT_EQ(run("ffmpeg -v error -i " + quoted(video) + " -vn -ac 1 -ar 48000 -c:a pcm_s16le -fflags +bitexact -y " + quoted(wav)).status,
            0);
  int rate = 0;
  std::vector<std::int16_t> s = vorn::testing::read_wav(wav, rate);
  for (std::int16_t& v : s)
    if (std::abs(v) < 400) v = 0;
  return vorn::testing::soundings(s, rate);
}

class Video : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = vorn::test::fresh_test_folder("video");
    session_ms = vorn::read_recording(kSession).last_clock_ms;
  }
  void TearDown() override { fs::remove_all(dir); }

  int make(const std::string& args) {
    return run(kVornRun + " --replay " + args + " 2>" + quoted(dir / "stderr") + " >/dev/null").status;
  }
  std::string message() {
    std::ifstream in(dir / "stderr");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Nothing but what the test put there: no temporary of a failed write.
  std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir;
  double session_ms = 0;
};

TEST_F(Video, EachFormatShowsTheSessionAsAtShowsItAndPlaysItsSound) {
  struct Row {
    const char* extension;
    const char* video_codec;
    const char* audio_codec;  // nullptr: no sound
    double most_difference;   // mean, of 255, per colour of each pixel
  };
  const Row rows[] = {
      {".mp4", "h264", "aac", 4},
      {".webm", "vp9", "opus", 4},
      {".gif", "gif", nullptr, 0},
  };
  const auto speaker = [&] {
    EXPECT_EQ(make(quoted(kSession) + " --wav " + quoted(dir / "speaker.wav") + " --out " + quoted(dir / "out")), 0);
    int rate = 0;
    const std::vector<std::int16_t> samples = vorn::testing::read_wav(dir / "speaker.wav", rate);
    return vorn::testing::soundings(samples, rate);
  }();
  ASSERT_GE(speaker.size(), 4u);
  std::map<double, std::string> dumps;
  for (double s : {0.5, 3.0, 6.0}) dumps[s] = dump_at(dir, s);

  for (const Row& row : rows) {
    SCOPED_TRACE(row.extension);
    const fs::path video = dir / (std::string("session") + row.extension);
    ASSERT_EQ(make(quoted(kSession) + " --video " + quoted(video)), 0) << message();

    auto picture = probe(video, "-select_streams v:0 -show_entries stream=codec_name,width,height,r_frame_rate");
    EXPECT_EQ(picture["codec_name"], row.video_codec);
    EXPECT_EQ(picture["width"], "640");
    EXPECT_EQ(picture["height"], "480");
    // A GIF counts in hundredths of a second; the others in the display's frames.
    EXPECT_EQ(picture["r_frame_rate"], row.audio_codec ? "60/1" : "100/1");
    const double duration_ms = std::stod(probe(video, "-show_entries format=duration")["duration"]) * 1000;
    EXPECT_NEAR(duration_ms, session_ms, kFrameMs);

    for (const auto& [seconds, dump] : dumps)
      EXPECT_LE(mean_difference(frame_at(video, seconds), dump), row.most_difference) << "at " << seconds << " s";

    const auto sound = probe(video, "-select_streams a -show_entries stream=codec_name");
    if (!row.audio_codec) {
      EXPECT_TRUE(sound.empty());
      continue;
    }
    EXPECT_EQ(sound.at("codec_name"), row.audio_codec);
    // The title tune's four notes at their pitch, each where the speaker began it.
    const auto heard = sound_of(video, dir / "heard.wav");
    ASSERT_GE(heard.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(heard[i].start_ms, speaker[i].start_ms, kFrameMs) << "note " << i;
      EXPECT_NEAR(heard[i].hz, speaker[i].hz, speaker[i].hz * 0.01) << "note " << i;
    }
  }
}

TEST_F(Video, AClipIsCutWhereAskedBySecondsOrByMarker) {
  const fs::path clip = dir / "clip.mp4";
  ASSERT_EQ(make(quoted(kSession) + " --video " + quoted(clip) + " --from 2.5 --to 6"), 0) << message();
  EXPECT_NEAR(std::stod(probe(clip, "-show_entries format=duration")["duration"]) * 1000, 3500, kFrameMs);
  EXPECT_LE(mean_difference(frame_at(clip, 0.5), dump_at(dir, 3.0)), 4);
  // The speaker's note of 2549 ms into the session, 49 ms into the clip.
  const auto heard = sound_of(clip, dir / "heard.wav");
  ASSERT_FALSE(heard.empty());
  EXPECT_NEAR(heard[0].start_ms, 2549.4 - 2500, kFrameMs);

  // The session's first game starts at 0.534 s.
  const fs::path from_game = dir / "from_game.gif";
  ASSERT_EQ(make(quoted(kSession) + " --video " + quoted(from_game) + " --from game --to 3.5"), 0) << message();
  EXPECT_NEAR(std::stod(probe(from_game, "-show_entries format=duration")["duration"]) * 1000, 3500 - 534, 10 + kFrameMs);
}

// With a Sound Blaster the speaker is silent and the title page's voice,
// played by the voice player at the session's start, is the sound.
TEST_F(Video, TheSoundBlastersVoicesAreInTheSoundTrack) {
  const fs::path clip = dir / "voice.mp4";
  ASSERT_EQ(make(quoted(kGolden / "sound_blaster_pro.vrec") + " --video " + quoted(clip) + " --to 3"), 0) << message();
  const auto heard = sound_of(clip, dir / "heard.wav");
  ASSERT_FALSE(heard.empty());
  EXPECT_LT(heard[0].start_ms, 100);
  double sounding_ms = 0;
  for (const auto& s : heard) sounding_ms += s.end_ms - s.start_ms;
  EXPECT_GT(sounding_ms, 1000);
}

TEST_F(Video, AVideoThatCannotBeMadeSaysWhyAndLeavesNothing) {
  fs::create_directories(dir / "out");
  std::ofstream(dir / "damaged.vrec", std::ios::binary) << "VORNREC\x1a\x01 not a recording";
  std::ofstream(dir / "out" / "kept.mp4", std::ios::binary) << "an older video";
  struct Row {
    const char* what;
    std::string args;
    std::string prefix;  // a shell command before vorn-run
    int status;
    std::string says;
  };
  const fs::path out = dir / "out";
  const Row rows[] = {
      {"an unknown extension", quoted(kSession) + " --video " + quoted(out / "session.avi"), "", 2, ".mp4, .webm or .gif"},
      {"a damaged recording", quoted(dir / "damaged.vrec") + " --video " + quoted(out / "session.mp4"), "", 2,
       "damaged.vrec"},
      {"a folder that is not there", quoted(kSession) + " --video " + quoted(dir / "missing" / "session.mp4"), "", 1,
       "No such file or directory"},
      {"a start past the session's end", quoted(kSession) + " --video " + quoted(out / "session.mp4") + " --from 99",
       "", 2, "nothing to show"},
      {"a marker the session lacks", quoted(kSession) + " --video " + quoted(out / "session.mp4") + " --from victory",
       "", 2, "no victory"},
      {"a marker no session has", quoted(kSession) + " --video " + quoted(out / "session.mp4") + " --to lunch", "", 2,
       "game, sextet"},
      {"a file-size limit, over an older video", quoted(kSession) + " --video " + quoted(out / "kept.mp4"),
       "ulimit -f 20; ", 1, "File too large"},
      {"a file-size limit", quoted(kSession) + " --video " + quoted(out / "session.webm"), "ulimit -f 20; ", 1,
       "cannot write " + (out / "session.webm").string()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(run("(" + row.prefix + "exec " + kVornRun + " --replay " + row.args + ") 2>" + quoted(dir / "stderr") +
                  " >/dev/null")
                  .status,
              row.status);
    EXPECT_NE(message().find(row.says), std::string::npos) << message();
    EXPECT_EQ(names_in(out), std::vector<std::string>{"kept.mp4"});
  }
  std::ifstream kept(out / "kept.mp4");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "an older video");
}

}  // namespace
