// The game directory of an installed vorn: the player's own directory over
// the delivered one, which the game reads, renames and runs from without
// ever changing it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/datadir.hpp"
#include "hosts/headless/headless_host.hpp"
#include "machine/game_files.hpp"
#include "machine/pc.hpp"
#include "screens/program.hpp"
#include "sound_test_host.hpp"

using namespace vorn;
using vorn::testing::SoundTestHost;
namespace fs = std::filesystem;

namespace {

void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::string get(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each file of a directory: its bytes, or where it links to.
std::map<std::string, std::string> contents(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    out[e.path().filename().string()] = e.is_symlink() ? "-> " + fs::read_symlink(e.path()).string() : get(e.path());
  return out;
}

std::set<std::string> view(const PC& pc) {
  std::set<std::string> names;
  for (const GameFiles::Entry& e : pc.files().list()) names.insert(e.name);
  return names;
}

std::string row_text(const PC& pc, int row) {
  std::string s;
  for (int c = 1; c <= pc.screen().columns(); ++c) s += static_cast<char>(pc.screen().cell(row, c).ch);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

class Layers : public ::testing::Test {
 protected:
  void SetUp() override {
    // Short, so that a path the voice player prints fits a row of the screen.
    std::string name = (fs::temp_directory_path() / "vorn-l-XXXXXX").string();
    root = ::mkdtemp(name.data());
    own = root / "own";
    delivered = root / "delivered";
    fs::create_directories(own);
    fs::create_directories(delivered);
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path root, own, delivered;
};

TEST_F(Layers, ThePlayersFilesLieOverTheDeliveredOnes) {
  put(delivered / "score.max", "delivered scores");
  put(delivered / "proce.tip", "delivered class");
  put(delivered / "dis1.grh", "delivered picture");
  put(own / "score.max", "my scores");
  put(own / "dis1.grh", "an older vorn's copy");
  put(own / "notes", "the player's own");
  put(own / ".vorn.lock", "");
  SoundTestHost host;
  PC pc(host, own, delivered);

  EXPECT_EQ(view(pc), (std::set<std::string>{"dis1.grh", "notes", "proce.tip", "score.max"}));
  const struct {
    const char* name;
    fs::path read_from;
  } rows[] = {
      {"score.max", own / "score.max"},        // the player's over the default
      {"proce.tip", delivered / "proce.tip"},  // the default while the player has none
      {"dis1.grh", delivered / "dis1.grh"},    // an old copy is passed over
      {"notes", own / "notes"},
      {"sound.cop", own / "sound.cop"},  // in neither: where the game would write it
  };
  for (const auto& r : rows) EXPECT_EQ(pc.path(r.name), r.read_from) << r.name;
  // Whatever is read, the game writes in the player's directory only.
  EXPECT_EQ(pc.own_path("proce.tip"), own / "proce.tip");
}

TEST_F(Layers, RenamesOfDeliveredFilesAreLinksThatRenamingBackTakesAway) {
  struct Row {
    std::map<std::string, std::string> own_before;
    std::vector<const char*> lines;
    std::set<std::string> seen;
    std::set<std::string> own_after;  // names; the links are checked below
    const char* says;
  };
  const Row rows[] = {
      {{}, {"ren *.snd *.voc"}, {"final.voc", "scad.voc", "sound.pch"}, {"final.voc", "scad.voc"}, ""},
      {{}, {"ren *.snd *.voc", "ren *.voc *.snd"}, {"final.snd", "scad.snd", "sound.pch"}, {}, ""},
      {{}, {"ren sound.pch vplay.exe", "ren vplay.exe play.exe"}, {"final.snd", "scad.snd", "play.exe"},
       {"play.exe"}, ""},
      {{}, {"ren sound.pch vplay.exe", "ren vplay.exe sound.pch"}, {"final.snd", "scad.snd", "sound.pch"}, {}, ""},
      // A clash fails that rename alone: with an older vorn's copy, passed
      // over but still there, and with a file of the player's.
      {{{"final.voc", "x"}}, {"ren *.snd *.voc"}, {"final.snd", "scad.voc", "sound.pch"},
       {"final.voc", "scad.voc"}, "Duplicate file name or file not found"},
      {{{"sound.txt", "mine"}}, {"ren sound.pch sound.txt"}, {"final.snd", "scad.snd", "sound.pch", "sound.txt"},
       {"sound.txt"}, "Duplicate file name or file not found"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.lines.back());
    fs::remove_all(own);
    fs::remove_all(delivered);
    fs::create_directories(own);
    fs::create_directories(delivered);
    for (const char* f : {"final.snd", "scad.snd", "sound.pch"}) put(delivered / f, f);
    const auto delivered_before = contents(delivered);
    for (const auto& [name, bytes] : r.own_before) put(own / name, bytes);
    SoundTestHost host;
    PC pc(host, own, delivered);
    for (const char* line : r.lines) pc.run_command(line);
    EXPECT_EQ(view(pc), r.seen);
    std::set<std::string> own_names;
    for (const auto& [name, what] : contents(own)) own_names.insert(name);
    EXPECT_EQ(own_names, r.own_after);
    EXPECT_EQ(row_text(pc, 1), r.says);
    EXPECT_EQ(contents(delivered), delivered_before);
    // Under its new name a delivered file reads as it is delivered.
    for (const GameFiles::Entry& e : pc.files().list()) {
      if (e.is_delivered || fs::is_symlink(own / e.name)) {
        EXPECT_EQ(get(pc.path(e.name)), get(e.file)) << e.name;
      }
    }
  }
}

TEST_F(Layers, TheVoicePlayerRunsFromTheDeliveredDirectory) {
  // A player that says where it runs from, where it works and what it hears.
  put(delivered / "sound.pch", "#!/bin/sh\necho \"$0\"\npwd\ncat scad.voc\n");
  fs::permissions(delivered / "sound.pch", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  put(delivered / "scad.snd", "voice");
  // Nothing in the player's directory may be run (a home mounted noexec).
  SoundTestHost host;
  PC pc(host, own, delivered);
  for (const char* line : {"ren *.snd *.voc", "ren sound.pch vplay.exe", "vplay /q scad"}) pc.run_command(line);
  EXPECT_EQ(row_text(pc, 1), (delivered / "sound.pch").string());
  EXPECT_EQ(row_text(pc, 2), own.string());
  EXPECT_EQ(row_text(pc, 3), "voice");
  for (const auto& e : fs::directory_iterator(own)) EXPECT_TRUE(e.is_symlink()) << e.path();
}

// Two whole sessions on the real data, delivered with its permissions open
// to anyone: one that writes a high score, one with a Sound Blaster's voices.
TEST_F(Layers, ASessionNeverWritesIntoTheDeliveredDirectory) {
  for (const auto& e : fs::directory_iterator(VORN_BINARY_DIR "/data"))
    if (e.is_regular_file()) fs::copy_file(e.path(), delivered / e.path().filename());
  std::map<std::string, fs::file_time_type> times;
  for (const auto& e : fs::directory_iterator(delivered)) {
    fs::permissions(e.path(), fs::perms::all);
    times[e.path().filename().string()] = e.last_write_time();
  }
  fs::permissions(delivered, fs::perms::all);
  const auto before = contents(delivered);
  prepare_player_directory(own, delivered);
  const fs::path wav = root / "voice.wav";
  ::setenv("VORN_VOICE_WAV", wav.c_str(), 1);

  HeadlessOptions options;
  options.write_files = false;
  options.delivered = delivered;
  for (const char* script : {"time_up_high_score", "sound_blaster_pro"}) {
    SCOPED_TRACE(script);
    const HeadlessResult r = run_headless(
        own, get(fs::path(VORN_SOURCE_DIR) / "tests" / "golden" / "scripts" / (std::string(script) + ".script")),
        options, run_vorn);
    EXPECT_EQ(r.status, 0);
    for (const std::string& line : r.log) EXPECT_EQ(line.find("fatal"), std::string::npos) << line;
  }
  ::unsetenv("VORN_VOICE_WAV");

  EXPECT_NE(get(own / "score.max"), get(delivered / "score.max"));
  EXPECT_GT(fs::file_size(wav), 1000u);  // the goodbye voice, played through its link
  // The renames undone: only the record files are the player's.
  std::set<std::string> own_names;
  for (const auto& e : fs::directory_iterator(own)) own_names.insert(e.path().filename().string());
  EXPECT_EQ(own_names, (std::set<std::string>{"proce.tip", "score.max", "sound.cop"}));
  EXPECT_EQ(contents(delivered), before);
  for (const auto& e : fs::directory_iterator(delivered))
    EXPECT_EQ(e.last_write_time(), times[e.path().filename().string()]) << e.path();
}

}  // namespace
