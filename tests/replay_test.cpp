#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "game_fixture.hpp"
#include "machine/fatal.hpp"
#include "formats/replay.hpp"
#include "support/recording_of_events.hpp"

using namespace vorn;
namespace fs = std::filesystem;

namespace {

using vorn::testing::TestHost;

// A replaying machine: its time comes from the recording, so its waits end at once.
TestHost replaying_host() {
  TestHost h;
  h.replaying = true;
  return h;
}

// A little session: the clock seed, a few paced key reads, a line on screen.
std::vector<std::string> session(PC& pc) {
  std::vector<std::string> seen;
  pc.seed_random(pc.seconds_since_midnight());
  pc.set_screen_mode(7);
  double step = pc.clock_ms();
  for (int i = 0; i < 40; ++i) {
    step += 14;
    std::string k = pc.read_key_until(step);
    pc.pause_until(step);
    if (!k.empty()) {
      seen.push_back(k);
      pc.locate(1 + i % 25, 1);
      pc.print_text(k + std::to_string(static_cast<int>(pc.random_unit() * 100)), false);
    }
  }
  seen.push_back(pc.wait_key());
  return seen;
}

fs::path temp_dir(const char* name) {
  fs::path d = fs::temp_directory_path() / (std::string("vorn-replay-") + name + "-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(Replay, ASessionPlaysBackToTheSameKeysScreenAndRandomState) {
  const fs::path dir = temp_dir("same");
  std::ofstream(dir / "score.max", std::ios::binary) << "\"ABC\",\" 1500\"\r\n";
  const fs::path file = dir / "last.vrec";

  TestHost host;
  host.clock = {9, 30, 15, 42};
  host.type_at(30, "a");
  host.type_at(31, "\r");
  host.type_at(200, std::string("\0H", 2));
  host.type_at(700, "z");
  PC pc(host, dir);
  std::vector<std::string> seen;
  {
    SessionRecorder rec(file, dir);
    ASSERT_TRUE(rec.ok());
    pc.set_tap(&rec);
    seen = session(pc);
    pc.set_tap(nullptr);
  }

  Recording r = read_recording(file);
  EXPECT_FALSE(r.truncated);
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(r.files[0].name, "score.max");
  EXPECT_EQ(r.files[0].data, "\"ABC\",\" 1500\"\r\n");
  const RecordedEvents events = read_events(r);
  EXPECT_EQ(events.keys.size(), 4u);
  ASSERT_EQ(events.times_of_day.size(), 1u);
  EXPECT_EQ(events.times_of_day[0].hundredths, 42);

  TestHost other = replaying_host();  // no keys at all: everything comes from the recording
  PC again(other, dir);
  ReplaySource source(std::move(r));
  again.set_source(&source);
  EXPECT_EQ(session(again), seen);
  EXPECT_EQ(again.random().state(), pc.random().state());
  EXPECT_EQ(screen_hash(again.screen()), screen_hash(pc.screen()));
  EXPECT_EQ(again.clock_reads(), pc.clock_reads());
  EXPECT_THROW(again.clock_ms(), RunStopped);  // the recording is used up: the replay ends
  fs::remove_all(dir);
}

TEST(Replay, TheEndOfASessionIsReplayedWhereItHappened) {
  const fs::path dir = temp_dir("end");
  TestHost host;
  host.type_at(50, "x");
  PC pc(host, dir);
  {
    SessionRecorder rec(dir / "s.vrec", dir);
    pc.set_tap(&rec);
    EXPECT_EQ(pc.wait_key(), "x");
    EXPECT_THROW(pc.wait_key(), RunStopped);  // nothing more comes: the harness stops it
  }
  Recording r = read_recording(dir / "s.vrec");
  ASSERT_TRUE(r.end);
  EXPECT_EQ(r.end->kind, EndKind::Stop);

  TestHost other = replaying_host();
  PC again(other, dir);
  ReplaySource source(r);
  again.set_source(&source);
  EXPECT_EQ(again.wait_key(), "x");
  EXPECT_THROW(again.wait_key(), RunStopped);
  EXPECT_EQ(again.reads(), pc.reads());
  EXPECT_EQ(again.clock_reads(), pc.clock_reads());
  fs::remove_all(dir);
}

TEST(Replay, ACutRecordingPlaysUpToItsEnd) {
  const fs::path dir = temp_dir("cut");
  TestHost host;
  for (int i = 0; i < 30; ++i) host.type_at(10.0 * i, std::string(1, char('a' + i % 26)));
  PC pc(host, dir);
  {
    SessionRecorder rec(dir / "s.vrec", dir);
    pc.set_tap(&rec);
    for (int i = 0; i < 30; ++i) pc.wait_key();
  }
  std::string bytes = slurp(dir / "s.vrec");
  const RecordedEvents whole = read_events(parse_recording(bytes));
  const Recording cut_recording = parse_recording(std::string_view(bytes).substr(0, bytes.size() * 2 / 3));
  EXPECT_TRUE(cut_recording.truncated);
  const RecordedEvents cut = read_events(cut_recording);
  EXPECT_LT(cut.keys.size(), whole.keys.size());
  EXPECT_GT(cut.keys.size(), 0u);
  for (std::size_t i = 0; i < cut.keys.size(); ++i) EXPECT_EQ(cut.keys[i].text, whole.keys[i].text);
  fs::remove_all(dir);
}

// A replay reads its file as it plays. The file taken away meanwhile (the
// oldest recordings are removed as new ones come) still plays whole; one
// still being written plays up to where it ended when it was opened; one cut
// shorter than that is an error.
TEST(Replay, ARecordingPlaysFromTheFileAsItWasWhenOpened) {
  const fs::path dir = temp_dir("opened");
  TestHost host;
  for (int i = 0; i < 30; ++i) host.type_at(10.0 * i, std::string(1, char('a' + i % 26)));
  PC pc(host, dir);
  {
    SessionRecorder rec(dir / "s.vrec", dir);
    pc.set_tap(&rec);
    for (int i = 0; i < 30; ++i) pc.wait_key();
  }
  const std::string bytes = slurp(dir / "s.vrec");
  const RecordedEvents whole = read_events(parse_recording(bytes));

  const Recording removed = read_recording(dir / "s.vrec");
  fs::remove(dir / "s.vrec");
  const RecordedEvents played = read_events(removed);
  EXPECT_FALSE(removed.truncated);
  ASSERT_EQ(played.keys.size(), 30u);
  EXPECT_EQ(played.clocks, whole.clocks);

  const std::size_t cut = bytes.size() * 2 / 3;
  std::ofstream(dir / "growing.vrec", std::ios::binary) << bytes.substr(0, cut);
  const Recording growing = read_recording(dir / "growing.vrec");
  std::ofstream(dir / "growing.vrec", std::ios::binary | std::ios::app) << bytes.substr(cut);
  EXPECT_TRUE(growing.truncated);
  const RecordedEvents so_far = read_events(growing);
  EXPECT_EQ(so_far.clocks, read_events(parse_recording(std::string_view(bytes).substr(0, cut))).clocks);
  EXPECT_LT(so_far.keys.size(), whole.keys.size());
  // Cut shorter than it was when opened, it no longer plays as it did: that
  // is said, not taken for the session's end.
  fs::resize_file(dir / "growing.vrec", 40);
  try {
    read_events(growing);
    FAIL();
  } catch (const RecordingError& e) {
    EXPECT_NE(std::string(e.what()).find("growing.vrec grew shorter"), std::string::npos) << e.what();
  }
  fs::remove_all(dir);
}

TEST(Replay, RefusesWhatIsNotARecordingOfThisVersion) {
  EXPECT_THROW(parse_recording("hello"), RecordingError);
  for (const char* version : {"\x05\x00", "\x00\x00"}) {
    std::string other = std::string("VORNREC\x1a", 8) + std::string(version, 2) + std::string("\x00", 1);
    try {
      parse_recording(other);
      FAIL();
    } catch (const RecordingError& e) {
      EXPECT_NE(std::string(e.what()).find("format version " + std::to_string(int(version[0]))), std::string::npos);
    }
  }
  // A start flag this vorn does not know: made by a newer one.
  EXPECT_THROW(parse_recording(std::string("VORNREC\x1a\x02\x00\x04\x00", 12)), RecordingError);
  // A language's code cut short, or one that is no code.
  for (const std::string& language : {std::string("e"), std::string("E1", 2), std::string("\0n", 2)})
    EXPECT_THROW(parse_recording(std::string("VORNREC\x1a\x03\x00\x02", 11) + language + std::string(1, '\0')),
                 RecordingError)
        << language;
  // Only the three record files may come with a recording: not a path out of
  // the game's directory, nor a program the game would start.
  for (const std::string name : {"../aa", "vplay.exe", "dis1.grh"}) {
    const std::string evil = std::string("VORNREC\x1a\x01\x00\x01", 11) + char(name.size()) + name +
                             std::string("\x02\x00\x00\x00MZ", 6);
    EXPECT_THROW(parse_recording(evil), RecordingError) << name;
  }
  const std::string fine = std::string("VORNREC\x1a\x01\x00\x01\x09proce.tip", 21) + std::string("\x02\x00\x00\x00 2", 6);
  EXPECT_EQ(parse_recording(fine).files.at(0).data, " 2");
  // The older versions still play, with the slow class's older lane step.
  EXPECT_TRUE(parse_recording(fine).slow_key_before_wait());
  EXPECT_TRUE(parse_recording(std::string("VORNREC\x1a\x02\x00\x01\x00", 12)).slow_key_before_wait());
}

using vorn::test::recording_of_events;

// The events are read as they are inflated, across the pieces of the stream,
// and a recording with more of them than the limit is refused.
TEST(Replay, EventsAreReadInPiecesUpToTheLimit) {
  std::string events;
  for (int i = 0; i < 30000; ++i) {
    events += static_cast<char>(i % 100);  // a clock read
    if (i % 7 == 0) events += std::string("\x82\x03\x01", 3) + static_cast<char>('a' + i % 26);  // a key
  }
  const std::string bytes = recording_of_events(events);
  const Recording rec = parse_recording(bytes);
  EXPECT_FALSE(rec.truncated);
  const RecordedEvents r = read_events(rec);
  ASSERT_EQ(r.clocks.size(), 30000u);
  ASSERT_EQ(r.keys.size(), 4286u);
  EXPECT_EQ(r.keys.back().text, std::string(1, static_cast<char>('a' + 29995 % 26)));
  EXPECT_EQ(r.keys.back().read, 3u * 4286);
  double clock = 0;
  for (int i = 0; i < 30000; ++i) clock += i % 100;
  EXPECT_EQ(r.clocks.back(), clock);

  RecordingLimits limits;
  limits.most_events = 34286;
  EXPECT_EQ(read_events(parse_recording(bytes, limits)).clocks.size(), 30000u);
  limits.most_events = 34285;
  try {
    parse_recording(bytes, limits);
    FAIL();
  } catch (const RecordingError& e) {
    EXPECT_NE(std::string(e.what()).find("more than 34285 events"), std::string::npos) << e.what();
  }
}

// A clock listener that answers no uses the recording up there: that value
// is not given, and every reading after it ends the replay too, as at the
// recording's own end (the game's way out reads the clock again).
TEST(Replay, AClockListenerThatAnswersNoEndsTheReplayThere) {
  std::vector<double> told;
  ReplaySource source(parse_recording(recording_of_events(std::string(5, '\0'))), [&](double ms) {
    told.push_back(ms);
    return told.size() < 3;
  });
  EXPECT_NO_THROW(source.clock_read());
  EXPECT_NO_THROW(source.clock_read());
  EXPECT_THROW(source.clock_read(), RunStopped);
  EXPECT_THROW(source.clock_read(), RunStopped);
  EXPECT_EQ(told.size(), 3u) << "not asked again once it said no";
}

TEST(Replay, ADivergedScreenStopsTheReplayAndSaysWhere) {
  // A checksum at read 4096 (the varint 0x80 0x20), among clock reads.
  const std::string events = std::string(5, '\0') + std::string("\x85\x80\x20", 3) + std::string("\x39\x30\0\0", 4) +
                             std::string(5, '\0');
  ReplaySource source(parse_recording(recording_of_events(events)));
  source.checkpoint(kCheckpointReads - 1, 1);  // no checksum there: nothing to compare
  try {
    source.checkpoint(kCheckpointReads, 54321u);
    FAIL();
  } catch (const ReplayDiverged& e) {
    EXPECT_NE(std::string(e.what()).find("read 4096"), std::string::npos);
  }
}

TEST(Replay, RecordingsLiveInTheStateDirectory) {
  const fs::path dir = temp_dir("state");
  const char* saved = std::getenv("XDG_STATE_HOME");
  const std::string before = saved ? saved : "";
  setenv("XDG_STATE_HOME", dir.c_str(), 1);
  EXPECT_EQ(recordings_dir(), dir / "vorn");
  setenv("XDG_STATE_HOME", "relative/state", 1);  // only an absolute path counts
  EXPECT_NE(recordings_dir(), fs::path("relative/state/vorn"));
  if (saved)
    setenv("XDG_STATE_HOME", before.c_str(), 1);
  else
    unsetenv("XDG_STATE_HOME");
  fs::remove_all(dir);
}

namespace {

// The start flags say whether the questions were asked and, for a language
// other than Italian, which; an Italian session's header is as it always was.
TEST(Replay, TheStartFlagsKeepTheQuestionsAndTheLanguage) {
  const fs::path dir = temp_dir("flags");
  std::ofstream(dir / "proce.tip") << "\" 1\"\r\n";
  struct Case {
    bool skipped;
    std::string language;
    std::string header;  // the version and the start flags, and a code after them
  };
  const Case cases[] = {
      {false, "", std::string("\x04\x00\x00\x01", 4)},
      {true, "", std::string("\x04\x00\x01\x01", 4)},
      {false, "en", std::string("\x04\x00\x02" "en\x01", 6)},
      {true, "en", std::string("\x04\x00\x03" "en\x01", 6)},
  };
  for (const Case& c : cases) {
    const fs::path file = dir / "flags.vrec";
    {
      SessionRecorder r(file, dir, {.questions_skipped = c.skipped, .language = c.language});
      r.clock_read(5);
    }
    const std::string bytes = slurp(file);
    EXPECT_EQ(bytes.substr(8, c.header.size()), c.header) << c.language;
    const Recording rec = read_recording(file);
    EXPECT_EQ(rec.questions_skipped, c.skipped);
    EXPECT_EQ(rec.language, c.language);
    EXPECT_FALSE(rec.slow_key_before_wait());
    ASSERT_EQ(rec.files.size(), 1u);
    EXPECT_EQ(rec.files[0].name, "proce.tip");
    EXPECT_EQ(read_events(rec).clocks, std::vector<double>{5});
  }
  fs::remove_all(dir);
}

}  // namespace
