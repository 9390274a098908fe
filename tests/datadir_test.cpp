/*
 * Checks which two directories the game is given: `own`, where the player's record files live and
 * change, and `delivered`, where installed data is read in place. Each test builds on a small fake
 * installation on disk, calls the lookup with a chosen working directory, program path and home,
 * then compares paths, listings and file bytes. The disk is the state the calls share, so a second
 * lookup within a test sees what the first one left behind.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "hosts/datadir.hpp"
#include "support/test_folder.hpp"

using namespace vorn;
namespace fs = std::filesystem;

namespace {

class DataDirTest : public ::testing::Test {
 protected:
  // Leaves `home` unmade, so a test can tell from its mere existence whether a lookup wrote there.
  void SetUp() override {
    root = test::fresh_test_folder("datadir");
    // An installation: <prefix>/bin/vorn and <prefix>/share/vorn.
    exe = root / "prefix" / "bin" / "vorn";
    share = root / "prefix" / "share" / "vorn";
    fs::create_directories(exe.parent_path());
    fs::create_directories(share);
    fs::create_directories(root / "elsewhere");
    put(share / "proce.tip", "\" 2\"\r\n");
    put(share / "sound.cop", "\" 0\"\r\n");
    put(share / "score.max", "\"Marta\",\" 6420\"\r\n");
    put(share / "dis1.grh", "picture");
    put(share / "presen.snd", "voice");
    put(share / "vittor.snd", "voice");
    // Lies among the delivered files but must never turn up in the player's directory; the exact
    // listings below would show it.
    put(share / "README", "not the game's");
  }
  void TearDown() override { fs::remove_all(root); }
  static void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  // Reads in binary so that the \r\n line ends are compared byte for byte. A missing file reads as
  // an empty string, so a match of two reads proves something only once the files are known to be
  // there.
  static std::string get(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Passes no XDG_DATA_HOME, so the player's directory falls back to the one under `home`, which
  // is what player() spells out.
  GameDirectory find(const fs::path& cwd) { return find_game_directory(cwd, exe, nullptr, (root / "home").c_str()); }
  fs::path player() const { return root / "home" / ".local" / "share" / "vorn"; }
  // Lists the entries themselves without following links, so a link that leads nowhere still
  // counts as a name.
  static std::set<std::string> names(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
  }

  fs::path root, exe, share;
};

const std::set<std::string> kRecordFiles = {"proce.tip", "score.max", "sound.cop"};

TEST_F(DataDirTest, PlaysInTheCurrentDirectoryWhenItHoldsTheGame) {
  // This one file is enough to make the directory count as holding the game.
  put(root / "elsewhere" / "proce.tip", "\" 1\"\r\n");
  const GameDirectory game = find(root / "elsewhere");
  EXPECT_EQ(game.own, root / "elsewhere");
  // An empty path means there is no second place to read from: everything is in `own`.
  EXPECT_EQ(game.delivered, fs::path());
  EXPECT_FALSE(fs::exists(root / "home"));
}

TEST_F(DataDirTest, FirstRunMakesOnlyTheRecordFilesAndReadsTheRestWhereItIsInstalled) {
  const GameDirectory game = find(root / "elsewhere");
  EXPECT_EQ(game.own, player());
  EXPECT_EQ(game.delivered, share);
  // No copies of pictures or voices, and no temporary file left behind.
  EXPECT_EQ(names(game.own), kRecordFiles);
  for (const std::string& name : kRecordFiles) EXPECT_EQ(get(game.own / name), get(share / name)) << name;
}

TEST_F(DataDirTest, ARecordFileMadeFromAReadOnlyDefaultCanBeWritten) {
  // A copy that kept the default's permissions would be read-only too, and the player's scores
  // could not be saved.
  fs::permissions(share / "score.max", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const GameDirectory game = find(root / "elsewhere");
  EXPECT_NE(fs::status(game.own / "score.max").permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST_F(DataDirTest, LaterRunsKeepThePlayersRecordsAndRemakeAMissingOne) {
  const fs::path own = find(root / "elsewhere").own;
  // Differs from the delivered table, so a second lookup that copied the defaults again would be
  // caught.
  put(own / "score.max", "\"Me\",\" 9999\"\r\n");
  fs::remove(own / "sound.cop");
  EXPECT_EQ(find(root / "elsewhere").own, own);
  EXPECT_EQ(get(own / "score.max"), "\"Me\",\" 9999\"\r\n");
  EXPECT_EQ(get(own / "sound.cop"), get(share / "sound.cop"));
}

// An older vorn copied everything into the player's directory and renamed the
// copies there during a Sound Blaster session.
TEST_F(DataDirTest, AnOlderCopyIsTakenOverWithoutLosingAnythingOfThePlayers) {
  // The delivered name of what the player's directory holds below as vplay.exe; the equal bytes
  // mark that one as a mere renamed copy.
  put(share / "sound.pch", "player program");
  fs::create_directories(player());
  put(player() / "score.max", "\"Me\",\" 9999\"\r\n");
  put(player() / "proce.tip", "\" 1\"\r\n");
  put(player() / "dis1.grh", "picture");            // as delivered now
  put(player() / "presen.voc", "voice");            // renamed, as delivered now
  put(player() / "vplay.exe", "player program");    // renamed, as delivered now
  put(player() / "vittor.snd", "an older voice");   // not what is delivered now
  put(player() / "notes.txt", "the player's own");
  fs::create_symlink(root / "gone" / "scad.snd", player() / "scad.voc");  // leads nowhere
  fs::create_symlink(root / "gone" / "memo", player() / "memo");          // not the game's

  const GameDirectory game = find(root / "elsewhere");
  EXPECT_EQ(game.own, player());
  EXPECT_EQ(game.delivered, share);
  // Gone are dis1.grh, presen.voc and vplay.exe, whose bytes match delivered files, and the dead
  // link scad.voc. The differing vittor.snd and the two foreign names stay, and the missing
  // sound.cop has been made.
  EXPECT_EQ(names(player()),
            (std::set<std::string>{"memo", "notes.txt", "proce.tip", "score.max", "sound.cop", "vittor.snd"}));
  EXPECT_EQ(get(player() / "score.max"), "\"Me\",\" 9999\"\r\n");
  EXPECT_EQ(get(player() / "proce.tip"), "\" 1\"\r\n");
  EXPECT_EQ(get(player() / "vittor.snd"), "an older voice");
}

TEST_F(DataDirTest, NeverPlaysInTheInstalledData) {
  // Started from inside it, as root may be: the player's directory lies over it.
  const GameDirectory game = find(share);
  EXPECT_EQ(game.own, player());
  EXPECT_EQ(game.delivered, share);
  // The trailing "." makes the path differ as text while naming the same directory, so a plain
  // comparison of strings would not do.
  EXPECT_TRUE(is_delivered_directory(share / "." , exe));
  EXPECT_FALSE(is_delivered_directory(root / "elsewhere", exe));
  // A player's directory that is the installed data itself is refused, and
  // nothing of it is taken away as an older copy.
  const std::set<std::string> before = names(share);
  // With "vorn" appended this becomes `share` itself.
  const fs::path xdg = root / "prefix" / "share";
  EXPECT_THROW(find_game_directory(root / "elsewhere", exe, xdg.c_str(), nullptr), DataDirError);
  EXPECT_EQ(names(share), before);
}

TEST_F(DataDirTest, FindsTheDataOfTheBuildTreeAndHonoursXdgDataHome) {
  // Here the data lies in `data` beside the program, not under a share directory as in an
  // installation.
  const fs::path build_exe = root / "build" / "vorn";
  fs::create_directories(root / "build" / "data");
  put(root / "build" / "data" / "proce.tip", "\" 2\"\r\n");
  const fs::path xdg = root / "xdg";
  const GameDirectory game = find_game_directory(root / "elsewhere", build_exe, xdg.c_str(), nullptr);
  EXPECT_EQ(game.own, xdg / "vorn");
  EXPECT_EQ(game.delivered, root / "build" / "data");
  EXPECT_EQ(get(xdg / "vorn" / "proce.tip"), "\" 2\"\r\n");
  // A relative XDG_DATA_HOME is not a place.
  EXPECT_EQ(player_directory("relative/dir", "/home/p"), fs::path("/home/p/.local/share/vorn"));
  EXPECT_EQ(player_directory("", "/home/p"), fs::path("/home/p/.local/share/vorn"));
  // With neither variable set there is no place to name, and the result is empty rather than an
  // error.
  EXPECT_EQ(player_directory(nullptr, nullptr), std::nullopt);
}

TEST_F(DataDirTest, WithNothingInstalledAnOlderWholeCopyPlaysByItself) {
  fs::remove_all(share);
  fs::create_directories(player());
  put(player() / "proce.tip", "\" 1\"\r\n");
  put(player() / "dis1.grh", "picture");
  const GameDirectory game = find(root / "elsewhere");
  EXPECT_EQ(game.own, player());
  EXPECT_EQ(game.delivered, fs::path());
  // With nothing delivered to read instead, the picture must not be cleared away as an older copy.
  EXPECT_TRUE(fs::exists(player() / "dis1.grh"));
}

TEST_F(DataDirTest, NoDataSaysWhereItLooked) {
  fs::remove_all(share);
  try {
    find(root / "elsewhere");
    // Reached only if the lookup returns. FAIL records the failure and leaves the test without
    // throwing, so the handler below cannot swallow it.
    FAIL() << "no error";
  } catch (const DataDirError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find((root / "elsewhere").string()), std::string::npos) << what;
    EXPECT_NE(what.find(share.string()), std::string::npos) << what;
    EXPECT_NE(what.find(player().string()), std::string::npos) << what;
    // The message names all three places, yet has to stay on one line.
    EXPECT_EQ(what.find('\n'), std::string::npos);
  }
}

}  // namespace
