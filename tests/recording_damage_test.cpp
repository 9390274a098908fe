// Recordings as a hostile sender or a failing disk would leave them: damaged
// bytes are told from an ending, clocks that cannot be are damage, and what a
// file claims never costs more than what the game does.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "formats/replay.hpp"
#include "formats/base64url.hpp"
#include "formats/replay_link.hpp"
#include "game_fixture.hpp"
#include "machine/fatal.hpp"
#include "support/recording_of_events.hpp"
#include "support/spawn.hpp"
#include "support/test_folder.hpp"

using namespace vorn;
namespace fs = std::filesystem;

namespace {

using vorn::testing::TestHost;

// The status of a replay that no longer matches its recording.
constexpr int kDivergedStatus = 3;

using vorn::test::slurp;

// A session of sixty keys, each a block of its own, with the clock read
// between them; its recording's bytes.
std::string recorded_session(const fs::path& dir) {
  std::ofstream(dir / "score.max", std::ios::binary) << "\"ABC\",\" 1500\"\r\n";
  TestHost host;
  for (int i = 0; i < 60; ++i) host.type_at(40.0 * i, std::string(1, char('a' + i % 26)));
  PC pc(host, dir);
  {
    SessionRecorder rec(dir / "s.vrec", dir);
    pc.set_tap(&rec);
    pc.seed_random(pc.seconds_since_midnight());
    for (int i = 0; i < 60; ++i) pc.wait_key();
  }
  return slurp(dir / "s.vrec");
}

// How a replay of the recording ends: "end" where the recording is used up,
// else the message it stops with; and the keys it played.
struct Replayed {
  std::string ending;
  int keys = 0;
};
Replayed replay(const Recording& rec, const fs::path& dir) {
  TestHost host;
  host.replaying = true;
  PC pc(host, dir);
  ReplaySource source(rec);
  pc.set_source(&source);
  Replayed r;
  try {
    for (;;) {
      pc.wait_key();
      ++r.keys;
    }
  } catch (const RunStopped&) {
    r.ending = "end";
  } catch (const ReplayDiverged& e) {
    r.ending = e.what();
  }
  return r;
}

// A recording of version 1 (no checks) whose events are `events`.
std::string old_recording_of(const std::string& events) { return vorn::test::recording_of_events(events, 6); }

std::string varint(std::uint64_t v) {
  std::string out;
  for (; v >= 0x80; v >>= 7) out += static_cast<char>((v & 0x7f) | 0x80);
  return out + static_cast<char>(v);
}
std::string clock_delta(std::int64_t ms) {
  return "\x80" + varint((static_cast<std::uint64_t>(ms) << 1) ^ static_cast<std::uint64_t>(ms >> 63));
}
std::string exact_clock(double ms) {
  char raw[8];
  std::memcpy(raw, &ms, 8);
  return "\x81" + std::string(raw, 8);
}

}  // namespace

// Bytes flipped anywhere in a recording are refused (in its header's magic
// and version) or damage that the replay stops at, saying where: never a
// session that plays as if it ended there.
TEST(RecordingDamage, FlippedBytesAreDamageNeverAnEnding) {
  const fs::path dir = vorn::test::fresh_test_folder("damage-flip");
  const std::string whole = recorded_session(dir);
  {
    const Recording rec = parse_recording(whole);
    EXPECT_FALSE(rec.truncated);
    EXPECT_FALSE(rec.damage);
    EXPECT_EQ(replay(rec, dir).keys, 60);
  }
  // Where the events begin: after the magic, the version, the flags, the
  // count and score.max's name, length and 15 bytes.
  const std::size_t events = 8 + 2 + 1 + 1 + 1 + 9 + 4 + 15;
  ASSERT_GT(whole.size(), events + 200);
  struct Case {
    std::string where;
    std::size_t at;
  };
  std::vector<Case> cases = {{"the magic", 3}, {"the record file", events - 5}, {"the stream's own header", events}};
  for (int tenth = 1; tenth <= 9; ++tenth)
    cases.push_back({std::to_string(tenth * 10) + "% into the events", events + (whole.size() - events) * tenth / 10});
  cases.push_back({"the stream's own check at its end", whole.size() - 2});
  for (const Case& c : cases)
    for (const std::size_t length : {std::size_t{1}, std::size_t{16}}) {
      SCOPED_TRACE(c.where + ", " + std::to_string(length) + " bytes");
      std::string bytes = whole;
      for (std::size_t i = c.at; i < std::min(bytes.size(), c.at + length); ++i) bytes[i] = static_cast<char>(~bytes[i]);
      Recording rec;
      try {
        rec = parse_recording(bytes);
      } catch (const RecordingError& e) {
        EXPECT_EQ(c.where, "the magic") << e.what();
        continue;
      }
      ASSERT_TRUE(rec.damage);
      EXPECT_FALSE(rec.truncated);
      EXPECT_GE(rec.damage->at_ms, 0);
      EXPECT_LE(rec.damage->at_ms, parse_recording(whole).last_clock_ms);
      const Replayed r = replay(rec, dir);
      EXPECT_NE(r.ending.find("the recording is damaged at "), std::string::npos) << r.ending;
      EXPECT_LE(r.keys, 60);
    }
  fs::remove_all(dir);
}

// A file cut short, at a block's end or inside its last block, as a crash
// or a full disk leaves it, plays up to its last whole block and ends there.
TEST(RecordingDamage, ACutFileStillPlaysAsCutShort) {
  const fs::path dir = vorn::test::fresh_test_folder("damage-cut");
  const std::string whole = recorded_session(dir);
  int keys_before = 61;
  for (std::size_t keep = whole.size() - 1; keep > 40; keep -= 7) {
    SCOPED_TRACE(keep);
    const Recording rec = parse_recording(std::string_view(whole).substr(0, keep));
    EXPECT_TRUE(rec.truncated);
    ASSERT_FALSE(rec.damage) << rec.damage->why;
    const Replayed r = replay(rec, dir);
    EXPECT_EQ(r.ending, "end");
    EXPECT_LE(r.keys, keys_before);  // the shorter the file, the fewer keys it plays
    keys_before = r.keys;
  }
  EXPECT_EQ(keys_before, 0);
  fs::remove_all(dir);
}

// In every version, a clock that cannot be is damage: the replay plays up to
// the reading before it. A session that runs past the longest this vorn plays
// is refused, naming the limit.
TEST(RecordingDamage, ClocksThatCannotBeAreDamageInEveryVersion) {
  const std::string before = std::string(10, '\x05') + "\x82\x01\x01x";  // 50 ms, then a key
  struct Case {
    const char* what;
    std::string events;
    const char* why;
  };
  const Case cases[] = {
      {"a clock that runs backwards", clock_delta(-20), "its clock runs backwards"},
      {"a clock that is not a number", exact_clock(std::nan("")), "no clock reads"},
      {"a clock at infinity", exact_clock(std::numeric_limits<double>::infinity()), "no clock reads"},
      {"an exact clock before the last", exact_clock(10), "its clock runs backwards"},
      {"a leap of 63 years", clock_delta(std::int64_t{63} * 365 * 24 * 3600 * 1000), "no clock reads"},
      {"no event at all", "\xf0", "what is no event"},
  };
  const fs::path dir = vorn::test::fresh_test_folder("damage-clock");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Recording rec = parse_recording(old_recording_of(before + c.events + std::string(10, '\x05')));
    ASSERT_TRUE(rec.damage);
    EXPECT_NE(rec.damage->why.find(c.why), std::string::npos) << rec.damage->why;
    EXPECT_EQ(rec.damage->at_ms, 50);
    EXPECT_EQ(rec.last_clock_ms, 50);
    const Replayed r = replay(rec, dir);
    EXPECT_NE(r.ending.find("damaged at 0.1 s"), std::string::npos) << r.ending;
  }
  // Twenty-five hours in steps of an hour: each step is a clock that can
  // be, the whole is longer than this vorn replays.
  std::string long_session;
  for (int h = 0; h < 25; ++h) long_session += clock_delta(3600 * 1000);
  try {
    parse_recording(old_recording_of(long_session));
    FAIL();
  } catch (const RecordingError& e) {
    EXPECT_NE(std::string(e.what()).find("lasts more than 24 hours"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(parse_recording(old_recording_of(long_session.substr(0, long_session.size() / 25 * 24))).damage);
  fs::remove_all(dir);
}

namespace {

class HostileRecording : public ::testing::Test {
 protected:
  void SetUp() override { dir = vorn::test::fresh_test_folder("hostile"); }
  void TearDown() override { fs::remove_all(dir); }

  // vorn-run with `args` in a child: its status (128 and the signal where
  // one ended it), its stderr, its peak memory and how long it took.
  struct Run {
    int status;
    std::string stderr_text;
    long peak_kb;
    double seconds;
  };
  Run run(const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    const fs::path err = dir / "stderr";
    std::vector<std::string> all = {std::string(VORN_BINARY_DIR) + "/tools/vorn-run/vorn-run"};
    all.insert(all.end(), args.begin(), args.end());
    const pid_t pid = vorn::test::start(std::move(all), {}, "/dev/null", err);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    Run r;
    r.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    r.stderr_text = slurp(err);
    r.peak_kb = usage.ru_maxrss;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
  }
  fs::path put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
  }
  // The game from its start to a few seconds of play, recorded.
  std::string recorded_game() {
    std::string script = "key Enter\nidle\nkey Enter\nidle\nkey Space\nidle\nkey Space\n";
    for (int i = 0; i < 30; ++i) script += "key Enter\nwait 90\nkey Down\nwait 40\n";
    const Run r = run({"--script", put("game.script", script).string(), "--out", dir.string(), "--record",
                       (dir / "game.vrec").string()});
    EXPECT_EQ(r.status, 0) << r.stderr_text;
    return slurp(dir / "game.vrec");
  }

  fs::path dir;
};

}  // namespace

// Every way vorn-run shows a recording says the same of its damage, with the
// status of a replay that no longer matches; before the damage it shows
// what the session showed.
TEST_F(HostileRecording, EverySurfaceSaysTheDamage) {
  std::string bytes = recorded_game();
  const Recording whole = parse_recording(bytes);
  bytes[bytes.size() * 3 / 4] = static_cast<char>(~bytes[bytes.size() * 3 / 4]);
  const fs::path file = put("damaged.vrec", bytes);
  const Recording rec = parse_recording(bytes);
  ASSERT_TRUE(rec.damage);
  const std::string link = (dir / "link.txt").string();
  const std::string at_end = std::to_string(whole.last_clock_ms / 1000 + 1);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {"the headless replay", {"--replay", file.string(), "--out", dir.string()}, kDivergedStatus},
      {"the markers", {"--replay", file.string(), "--markers"}, kDivergedStatus},
      {"a moment past the damage", {"--replay", file.string(), "--at", at_end, "--out", dir.string()}, kDivergedStatus},
      {"a moment before it", {"--replay", file.string(), "--at", "0.01", "--out", dir.string()}, 0},
      {"a video", {"--replay", file.string(), "--video", (dir / "v.gif").string()}, kDivergedStatus},
      {"a link", {"--link", file.string()}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Run r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.stderr_text;
    if (c.status) {
      EXPECT_NE(r.stderr_text.find("the recording is damaged at "), std::string::npos) << r.stderr_text;
    }
  }
  EXPECT_FALSE(fs::exists(dir / "v.gif"));
}

// What a file claims costs nothing: a million keys queued far
// ahead of the game's reads, with no checksum to find, replay in the memory
// of any replay; and a clock that leaps decades is damage said at once.
TEST_F(HostileRecording, ClaimsCostNoMemoryOrTime) {
  std::string events;
  for (int i = 0; i < 6000; ++i) events += '\x0a';  // sixty seconds of clock, read every 10 ms
  events += "\x82" + varint(std::uint64_t{1} << 40) + "\x01q";
  for (int i = 0; i < 1000000; ++i) events += std::string("\x82\x00\x01q", 4);
  const fs::path far = put("far.vrec", old_recording_of(events));
  const Run baseline = run({"--replay", put("plain.vrec", old_recording_of(events.substr(0, 6000))).string(), "--markers"});
  ASSERT_EQ(baseline.status, 0) << baseline.stderr_text;
  const Run r = run({"--replay", far.string(), "--markers"});
  EXPECT_EQ(r.status, 0) << r.stderr_text;
  EXPECT_LT(r.peak_kb, baseline.peak_kb + 16 * 1024) << "baseline " << baseline.peak_kb << " KB";

  const fs::path leap = put("leap.vrec", old_recording_of(std::string(10, '\x05') + clock_delta(std::int64_t{63} * 365 * 24 * 3600 * 1000)));
  for (const char* video : {"leap.gif", "leap.mp4"}) {
    SCOPED_TRACE(video);
    const Run v = run({"--replay", leap.string(), "--video", (dir / video).string()});
    EXPECT_EQ(v.status, kDivergedStatus) << v.stderr_text;
    EXPECT_LT(v.seconds, 10);
    EXPECT_NE(v.stderr_text.find("damaged at 0.1 s"), std::string::npos) << v.stderr_text;
  }

  // Fourteen hours in steps of one: a replay on the virtual clock passes them
  // at once, and a WAV, whose header counts 13.5 hours at most, is refused
  // rather than written with a header that lies.
  std::string hours;
  for (int h = 0; h < 14; ++h) hours += clock_delta(3600 * 1000);
  const Run wav = run({"--replay", put("hours.vrec", old_recording_of(hours)).string(), "--wav",
                       (dir / "hours.wav").string(), "--out", dir.string()});
  EXPECT_EQ(wav.status, 1) << wav.stderr_text;
  EXPECT_NE(wav.stderr_text.find("a WAV file holds 13.5 at most"), std::string::npos) << wav.stderr_text;
  EXPECT_LT(wav.seconds, 10);
  EXPECT_FALSE(fs::exists(dir / "hours.wav"));
}

// A link holds no more events than a game of its size could: a made-up one
// that inflates to millions is refused at once, naming the limit, and the
// same recording as a file still plays.
TEST(RecordingDamage, ALinkHoldsNoMoreEventsThanAGameOfItsSize) {
  const std::string bytes = old_recording_of(std::string(std::size_t{5} << 20, '\0'));
  ASSERT_LT(bytes.size(), kMostLinkedRecordingBytes);
  EXPECT_EQ(parse_recording(bytes).event_count, std::size_t{5} << 20);
  try {
    recording_from_link("replay=" + base64url_encode(bytes));
    FAIL();
  } catch (const RecordingError& e) {
    EXPECT_NE(std::string(e.what()).find("more than 4194304 events"), std::string::npos) << e.what();
  }
  EXPECT_THROW(replay_link(bytes), RecordingError);
}
