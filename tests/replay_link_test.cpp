// Links that carry a recording: base64url as RFC 4648 gives it, the round
// trip to the same bytes, and what a link may not be.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "formats/base64url.hpp"
#include "formats/replay.hpp"
#include "formats/replay_link.hpp"

using namespace vorn;

namespace {

// Taken from the source folder the build passes in, so the tests don't depend on the directory
// they are started from.
const std::filesystem::path kGoldens = std::filesystem::path(VORN_SOURCE_DIR) / "tests/golden";

TEST(Base64url, EncodesAndDecodesTheStandardsExamples) {
  // No '=' fills up the last group, so one byte gives two characters and two bytes give three. "f"
  // is 01100110: its first six bits are 25, Z, and the last two, filled with zeros, are 32, g. The
  // zero bytes need an explicit length, or the string would end at the first.
  const struct {
    std::string bytes, text;
  } cases[] = {
      {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy"},
      // The two characters where base64url differs from base64.
      {"\xfb\xff", "-_8"},
      {std::string("\0\0\0", 3), "AAAA"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64url_encode(c.bytes), c.text);
    EXPECT_EQ(base64url_decode(c.text), c.bytes) << c.text;
  }
}

// "Z" and "Zm9vY" leave a single character over, six bits, too few for a byte. In "Zh" and "Zm9"
// the unused low bits of the last character are not zero, so accepting them would give the same
// bytes two spellings.
TEST(Base64url, RefusesWhatNoEncoderMakes) {
  for (const char* text : {"Zg==", "Zm9v+A", "Zm9v/A", "Zm 9v", "Z", "Zm9vY", "Zh", "Zm9", "Zm\n9v"})
    EXPECT_EQ(base64url_decode(text), std::nullopt) << text;
}

TEST(ReplayLink, CarriesTheRecordingsBytesAndGivesThemBack) {
  const std::string bytes = read_recording_bytes(kGoldens / "won_game.vrec");
  const std::string link = replay_link(bytes);
  EXPECT_TRUE(link.starts_with(std::string(kDefaultLinkBase) + "#replay=")) << link.substr(0, 40);
  EXPECT_EQ(recording_bytes_of_link(link), bytes);
  // The fragment alone, with or without its '#', and under another base.
  const std::string fragment = link.substr(link.find('#'));
  EXPECT_EQ(recording_bytes_of_link(fragment), bytes);
  EXPECT_EQ(recording_bytes_of_link(fragment.substr(1)), bytes);
  // The base is not compared when the link is read; only the part after '#' carries the recording.
  EXPECT_EQ(recording_bytes_of_link(replay_link(bytes, "https://example.org/vorn/")),
            bytes);
  EXPECT_EQ(read_events(read_recording_or_link(fragment)).keys.size(),
            read_events(read_recording(kGoldens / "won_game.vrec")).keys.size());
}

// "replay=" counts at the start of the argument or after a '#'. Inside a path it is part of a file
// name, and a '#' alone makes no link.
TEST(ReplayLink, TellsALinkFromAFileName) {
  const struct {
    const char* argument;
    bool link;
  } cases[] = {
      {"http://127.0.0.1:8000/#replay=Vk9STg", true}, {"#replay=Vk9STg", true}, {"replay=Vk9STg", true},
      {"last.vrec", false}, {"/home/p/replay=old.vrec", false}, {"games/#1.vrec", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_replay_link(c.argument), c.link) << c.argument;
  EXPECT_EQ(replay_argument_shown("#replay=Vk9STg"), "the link");
  EXPECT_EQ(replay_argument_shown("last.vrec"), "last.vrec");
}

// When f raises no RecordingError the result holds none of the phrases searched for, so the check
// fails.
std::string refusal(const std::function<void()>& f) {
  try {
    f();
  } catch (const RecordingError& e) {
    return e.what();
  }
  return "nothing refused";
}

TEST(ReplayLink, RefusesWhatIsNoRecordingForALink) {
  const std::string good = read_recording_bytes(kGoldens / "menu_paths.vrec");
  std::string newer = good;
  newer[8] = 99;  // the format version's low byte
  std::string other_file = good;
  // The new name has the same nine characters, so all bytes after it keep their places and only
  // the name is wrong.
  other_file.replace(other_file.find("score.max"), 9, "score.exe");
  const std::string huge(kMostLinkedRecordingBytes + 1, 'x');
  // The 200000 characters would decode to 150000 bytes, well over the limit. Removing the first
  // character shifts every group after it, and '%' is outside the alphabet.
  const struct {
    std::string link, says;
  } cases[] = {
      {"#replay=" + base64url_encode(huge), "more than the 64 KB a link may carry"},
      {"#replay=" + std::string(200000, 'A'), "more than the 64 KB a link may carry"},
      {"#replay=" + base64url_encode(good).substr(1), "damaged"},
      {"#replay=" + base64url_encode(good) + "%20", "damaged"},
      {"#replay=" + base64url_encode(good) + "==", "damaged"},
      {"#replay=" + base64url_encode(newer), "format version 99"},
      {"#replay=" + base64url_encode(other_file), "not one of the game's record files"},
      {"#replay=" + base64url_encode("just some text"), "not a vorn recording"},
      {"http://127.0.0.1:8000/#other=1", "no #replay="},
  };
  for (const auto& c : cases) {
    const std::string said = refusal([&] { recording_from_link(c.link); });
    EXPECT_NE(said.find(c.says), std::string::npos) << c.link.substr(0, 60) << ": " << said;
  }
  // Made on the desktop: the same refusals before any link is printed.
  EXPECT_NE(refusal([&] { replay_link(huge); }).find("64 KB"), std::string::npos);
  EXPECT_NE(refusal([&] { replay_link(newer); }).find("format version 99"), std::string::npos);
  // A base that already has a '#' part leaves no place for the one that carries the recording.
  EXPECT_NE(refusal([&] { replay_link(good, "http://x/#top"); }).find("fragment"), std::string::npos);
}

}  // namespace
