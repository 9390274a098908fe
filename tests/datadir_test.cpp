#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "hosts/datadir.hpp"

using namespace vorn;
namespace fs = std::filesystem;

namespace {

class DataDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("vorn-datadir-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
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
    put(share / "README", "not the game's");
  }
  void TearDown() override { fs::remove_all(root); }
  static void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  static std::string get(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path find(const fs::path& cwd) { return find_game_directory(cwd, exe, nullptr, (root / "home").c_str()); }

  fs::path root, exe, share;
};

TEST_F(DataDirTest, PlaysInTheCurrentDirectoryWhenItHoldsTheGame) {
  put(root / "elsewhere" / "proce.tip", "\" 1\"\r\n");
  EXPECT_EQ(find(root / "elsewhere"), root / "elsewhere");
  EXPECT_FALSE(fs::exists(root / "home"));
}

TEST_F(DataDirTest, FirstRunFillsThePlayersDirectory) {
  const fs::path game = find(root / "elsewhere");
  EXPECT_EQ(game, root / "home" / ".local" / "share" / "vorn");
  for (const char* name : {"proce.tip", "sound.cop", "score.max", "dis1.grh", "presen.snd", "vittor.snd"})
    EXPECT_EQ(get(game / name), get(share / name)) << name;
  EXPECT_FALSE(fs::exists(game / "README"));
  // No temporary copies are left behind.
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(game)) ++files;
  EXPECT_EQ(files, 6);
}

TEST_F(DataDirTest, LaterRunsKeepThePlayersFilesAndAddWhatIsMissing) {
  const fs::path game = find(root / "elsewhere");
  put(game / "score.max", "\"Me\",\" 9999\"\r\n");
  put(game / "sound.cop", "\" 1\"\r\n");
  fs::remove(game / "dis1.grh");
  // A Sound Blaster run left its voices renamed.
  fs::rename(game / "presen.snd", game / "presen.voc");
  EXPECT_EQ(find(root / "elsewhere"), game);
  EXPECT_EQ(get(game / "score.max"), "\"Me\",\" 9999\"\r\n");
  EXPECT_EQ(get(game / "sound.cop"), "\" 1\"\r\n");
  EXPECT_EQ(get(game / "dis1.grh"), "picture");
  EXPECT_FALSE(fs::exists(game / "presen.snd"));
  EXPECT_TRUE(fs::exists(game / "presen.voc"));
}

TEST_F(DataDirTest, FindsTheDataOfTheBuildTreeAndHonoursXdgDataHome) {
  const fs::path build_exe = root / "build" / "vorn";
  fs::create_directories(root / "build" / "data");
  put(root / "build" / "data" / "proce.tip", "\" 2\"\r\n");
  const fs::path xdg = root / "xdg";
  EXPECT_EQ(find_game_directory(root / "elsewhere", build_exe, xdg.c_str(), nullptr), xdg / "vorn");
  EXPECT_EQ(get(xdg / "vorn" / "proce.tip"), "\" 2\"\r\n");
  // A relative XDG_DATA_HOME is not a place.
  EXPECT_EQ(player_directory("relative/dir", "/home/p"), fs::path("/home/p/.local/share/vorn"));
  EXPECT_EQ(player_directory("", "/home/p"), fs::path("/home/p/.local/share/vorn"));
  EXPECT_EQ(player_directory(nullptr, nullptr), std::nullopt);
}

TEST_F(DataDirTest, NoDataSaysWhereItLooked) {
  fs::remove_all(share);
  try {
    find(root / "elsewhere");
    FAIL() << "no error";
  } catch (const DataDirError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find((root / "elsewhere").string()), std::string::npos) << what;
    EXPECT_NE(what.find(share.string()), std::string::npos) << what;
    EXPECT_NE(what.find((root / "home" / ".local" / "share" / "vorn").string()), std::string::npos) << what;
    EXPECT_EQ(what.find('\n'), std::string::npos);
  }
}

}  // namespace
