// vorn-run --video from the outside: a golden session made into each format
// and read back with Debian's ffprobe and ffmpeg, which the tests alone use.
// The pictures must be those of --at at the same moments, the sound that of
// --wav at the same times, and a failed video must leave nothing behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "formats/replay.hpp"
#include "hosts/temp_game_dir.hpp"
#include "screens/program.hpp"
#include "sound_measure.hpp"
#include "support/test_folder.hpp"
#include "video/video.hpp"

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
// taken as silence; of `seconds` from `from_s` on, or of all of it.
std::vector<vorn::testing::Sounding> sound_of(const fs::path& video, const fs::path& wav, double from_s = 0,
                                                double seconds = 0) {
  const std::string stretch =
      seconds > 0 ? "-ss " + std::to_string(from_s) + " -t " + std::to_string(seconds) + " " : std::string();
  EXPECT_EQ(run("ffmpeg -v error " + stretch + "-i " + quoted(video) +
                " -vn -ac 1 -ar 48000 -c:a pcm_s16le -fflags +bitexact -y " + quoted(wav))
                .status,
            0);
  int rate = 0;
  std::vector<std::int16_t> s = vorn::testing::read_wav(wav, rate);
  for (std::int16_t& v : s)
    if (std::abs(v) < 400) v = 0;
  return vorn::testing::soundings(s, rate);
}

// The recording `from` with its clock leaping `leap_ms` ahead at its first
// reading at or after `at_ms`, as a session left standing there would be:
// every later reading that much later.
std::string with_leap(const fs::path& from, double at_ms, std::int64_t leap_ms) {
  std::ifstream in(from, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  const auto byte = [&](std::size_t at) { return std::uint8_t(bytes.at(at)); };
  std::size_t at = 10;
  if ((byte(8) | byte(9) << 8) >= 2 && (byte(at++) & 2)) at += 2;  // start flags, a language
  for (int files = byte(at++); files > 0; --files) {
    at += 1 + byte(at);
    at += 4 + (byte(at) | byte(at + 1) << 8 | std::size_t(byte(at + 2)) << 16 | std::size_t(byte(at + 3)) << 24);
  }
  std::string events;
  z_stream z{};
  inflateInit(&z);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + at));
  z.avail_in = uInt(bytes.size() - at);
  for (int r = Z_OK; r == Z_OK;) {
    char out[4096];
    z.next_out = reinterpret_cast<Bytef*>(out);
    z.avail_out = sizeof out;
    r = inflate(&z, Z_NO_FLUSH);
    events.append(out, sizeof out - z.avail_out);
  }
  inflateEnd(&z);

  const auto varint = [&](std::size_t& i) {
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
      const std::uint8_t b = std::uint8_t(events.at(i++));
      v |= std::uint64_t(b & 0x7F) << shift;
      if (!(b & 0x80)) return v;
    }
  };
  const auto put_varint = [](std::string& out, std::uint64_t v) {
    for (; v >= 0x80; v >>= 7) out += char((v & 0x7F) | 0x80);
    out += char(v);
  };
  std::string leapt;
  double clock = 0;
  bool done = false;
  for (std::size_t i = 0; i < events.size();) {
    const std::size_t start = i;
    const std::uint8_t tag = std::uint8_t(events[i++]);
    std::int64_t delta = 0;
    if (tag < 0x80) {
      delta = tag;
    } else if (tag == 0x80) {
      const std::uint64_t z = varint(i);
      delta = std::int64_t(z >> 1) ^ -std::int64_t(z & 1);
    } else if (tag == 0x81) {
      double value;
      std::memcpy(&value, events.data() + i, 8);
      i += 8;
      if (value >= at_ms) done = true;
      if (done) value += double(leap_ms);
      clock = value;
      leapt += char(tag);
      leapt.append(reinterpret_cast<const char*>(&value), 8);
      continue;
    } else {
      if (tag == 0x82) {
        varint(i);
        i += 1 + std::uint8_t(events.at(i));
      }
      if (tag == 0x83) i += 4;
      if (tag == 0x84) ++i, varint(i), varint(i);
      if (tag == 0x85) varint(i), i += 4;
      leapt.append(events, start, i - start);
      continue;
    }
    if (!done && clock + double(delta) >= at_ms) {
      done = true;
      delta += leap_ms;
      leapt += char(0x80);
      put_varint(leapt, std::uint64_t(delta) << 1);
    } else {
      leapt.append(events, start, i - start);
    }
    clock += double(delta);
  }
  uLongf size = compressBound(uLong(leapt.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(leapt.data()), uLong(leapt.size()));
  packed.resize(size);
  return bytes.substr(0, at) + packed;
}

// The picture a player sees at `seconds`, found by seeking: for a long video.
std::string frame_sought(const fs::path& video, double seconds) {
  return run("ffmpeg -v error -ss " + std::to_string(seconds) + " -i " + quoted(video) +
             " -frames:v 1 -f rawvideo -pix_fmt rgb24 -")
      .out;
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

// A session left standing costs its video what a moment costs: the frames
// between two changes of the screen are never visited, the silence is never
// rendered, and what comes after stands where it stood, picture and sound.
TEST_F(Video, AnIdleStretchCostsOneStepAndKeepsPictureAndSoundInTime) {
  struct Row {
    const char* extension;
    std::int64_t leap_s;
  };
  // A GIF has no sound; a sound track holds the stretch as packets of silence.
  const Row rows[] = {{".gif", 23 * 3600}, {".mp4", 3600}, {".webm", 600}};
  constexpr double kLeapAtMs = 2000;
  ASSERT_EQ(make(quoted(kSession) + " --wav " + quoted(dir / "speaker.wav") + " --out " + quoted(dir / "out")), 0);
  int rate = 0;
  const std::vector<std::int16_t> samples = vorn::testing::read_wav(dir / "speaker.wav", rate);
  const auto speaker = vorn::testing::soundings(samples, rate);
  const auto after_leap = std::find_if(speaker.begin(), speaker.end(), [](const auto& s) { return s.start_ms > kLeapAtMs; });
  ASSERT_NE(after_leap, speaker.end());
  const std::string dump = dump_at(dir, 6.0);

  for (const Row& row : rows) {
    SCOPED_TRACE(row.extension);
    const double leap_ms = double(row.leap_s) * 1000;
    const fs::path recording = dir / "leap.vrec";
    std::ofstream(recording, std::ios::binary) << with_leap(kSession, kLeapAtMs, row.leap_s * 1000);
    const fs::path video = dir / (std::string("leap") + row.extension);
    // Before, a day of it took minutes: the bound only catches that.
    ASSERT_EQ(run("timeout 30 " + kVornRun + " --replay " + quoted(recording) + " --video " + quoted(video) +
                  " 2>/dev/null >/dev/null")
                  .status,
              0);
    const double duration_ms = std::stod(probe(video, "-show_entries format=duration")["duration"]) * 1000;
    EXPECT_NEAR(duration_ms, session_ms + leap_ms, 2 * kFrameMs);
    EXPECT_LE(mean_difference(frame_sought(video, (6000 + leap_ms) / 1000), dump), 4);
    if (std::string(row.extension) == ".gif") continue;
    // The first note after the stretch where the speaker played it.
    const double from_s = (kLeapAtMs + leap_ms) / 1000;
    const auto heard = sound_of(video, dir / "heard.wav", from_s, 2);
    ASSERT_FALSE(heard.empty());
    EXPECT_NEAR(heard[0].start_ms + from_s * 1000, after_leap->start_ms + leap_ms, kFrameMs);
    EXPECT_NEAR(heard[0].hz, after_leap->hz, after_leap->hz * 0.01);
  }
}

// At the largest scale a picture is 5120 x 3840: the encoder may hold a
// few of them, never the session's worth (it held 2.3 GB before).
TEST_F(Video, AtTheLargestScaleTheEncoderHoldsAFewPictures) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr long kMostKiB = 2000 * 1024;  // the sanitizer's shadow and the freed memory it keeps
#else
  constexpr long kMostKiB = 1000 * 1024;
#endif
  for (const char* extension : {".mp4", ".gif"}) {
    SCOPED_TRACE(extension);
    const fs::path video = dir / (std::string("large") + extension);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      ::execl(kVornRun.c_str(), kVornRun.c_str(), "--replay", kSession.c_str(), "--video", video.c_str(), "--to", "0.6",
              "--scale", "8", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    struct rusage used {};
    ASSERT_EQ(::wait4(child, &status, 0, &used), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(probe(video, "-select_streams v:0 -show_entries stream=width")["width"], "5120");
    EXPECT_LT(used.ru_maxrss, kMostKiB);
  }
}

// A video the progress stops is not made: no file, no temporary.
TEST_F(Video, AVideoStoppedByItsProgressLeavesNothing) {
  const vorn::Recording recording = vorn::read_recording(kSession);
  const vorn::TempGameDir game(fs::path(VORN_BINARY_DIR) / "data");
  const fs::path out = dir / "out";
  fs::create_directories(out);
  for (const char* extension : {".mp4", ".gif"}) {
    SCOPED_TRACE(extension);
    int told = 0;
    vorn::VideoOptions options;
    options.out = out / (std::string("stopped") + extension);
    EXPECT_THROW(vorn::write_video(recording, {game.path(), game.delivered(),
                                               [](vorn::PC& pc) { return vorn::run_vorn_with(pc, {}); }},
                                   options, [&](double done_ms, double total_ms) {
                                     EXPECT_LE(done_ms, total_ms);
                                     return ++told < 5;
                                   }),
                 vorn::VideoCancelled);
    EXPECT_EQ(told, 5);
    EXPECT_TRUE(names_in(out).empty());
  }
}

}  // namespace
