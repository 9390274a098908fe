// Where screenshots go when the settings do not say: XDG_PICTURES_DIR, then
// the desktop's own pictures folder from user-dirs.dirs (read, never run as a
// shell would), then ~/Pictures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "hosts/settings.hpp"
#include "hosts/user_dirs.hpp"
#include "support/test_folder.hpp"

using namespace vorn;
namespace fs = std::filesystem;

namespace {

TEST(UserDirs, ThePicturesLineIsReadAsXdgUserDirsWritesIt) {
  struct Case {
    const char* text;
    const char* want;  // "" for nothing usable
  };
  const Case cases[] = {
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/p/Bilder"},
      {"# This file is written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Scrivania\"\n"
       "XDG_PICTURES_DIR=\"$HOME/Immagini\"\nXDG_MUSIC_DIR=\"$HOME/Musica\"\n",
       "/home/p/Immagini"},
      {"XDG_PICTURES_DIR=\"/srv/foto\"", "/srv/foto"},  // absolute, no newline at the end
      {"  XDG_PICTURES_DIR=\"$HOME/Foto di casa\"  \r\n", "/home/p/Foto di casa"},
      {"XDG_PICTURES_DIR=\"$HOME/a\\\"b\\\\c\"\n", "/home/p/a\"b\\c"},  // escapes undone
      {"XDG_PICTURES_DIR=\"$HOME/../q/Bilder/\"\n", "/home/q/Bilder"},
      {"XDG_PICTURES_DIR=\"$HOME/Old\"\nXDG_PICTURES_DIR=\"$HOME/New\"\n", "/home/p/New"},  // the last one counts
      {"XDG_PICTURES_DIR=\"$HOME/Old\"\nXDG_PICTURES_DIR=Bilder\n", ""},  // ... even when it is unusable
      // Nothing the shell alone would make sense of, and nothing relative.
      {"XDG_PICTURES_DIR=\"Bilder\"\n", ""},
      {"XDG_PICTURES_DIR=$HOME/Bilder\n", ""},
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\n", ""},
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\" # mine\n", ""},
      {"XDG_PICTURES_DIR=\"$(rm -rf ~)\"\n", ""},
      {"XDG_PICTURES_DIR=\"`id`\"\n", ""},
      {"XDG_PICTURES_DIR=\"$HOMEDIR/Bilder\"\n", ""},
      {"XDG_PICTURES_DIR=\"/srv/$USER\"\n", ""},
      {"XDG_PICTURES_DIR = \"/srv/foto\"\n", ""},
      {"#XDG_PICTURES_DIR=\"/srv/foto\"\n", ""},
      {"XDG_PICTURES_DIRS=\"/srv/foto\"\n", ""},
      // The home folder itself, or the root, means "no pictures folder".
      {"XDG_PICTURES_DIR=\"$HOME/\"\n", ""},
      {"XDG_PICTURES_DIR=\"$HOME\"\n", ""},
      {"XDG_PICTURES_DIR=\"/\"\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = user_dir_from_text(c.text, "XDG_PICTURES_DIR", "/home/p");
    EXPECT_EQ(got.value_or(fs::path()), fs::path(c.want));
  }
  // Without a home to put in, $HOME gives nothing; an absolute value still counts.
  EXPECT_FALSE(user_dir_from_text("XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "XDG_PICTURES_DIR", ""));
  EXPECT_EQ(user_dir_from_text("XDG_PICTURES_DIR=\"/srv/foto\"\n", "XDG_PICTURES_DIR", ""), fs::path("/srv/foto"));
}

class ScreenshotFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root = test::fresh_test_folder("shots");
    fs::create_directories(root / "home" / ".config");
    fs::create_directories(root / "config");
    home = (root / "home").string();
    config = (root / "config").string();
  }
  void TearDown() override { fs::remove_all(root); }
  static void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

  fs::path root;
  std::string home, config;
};

TEST_F(ScreenshotFolder, TheVariableThenTheDesktopsFolderThenPictures) {
  put(fs::path(config) / "user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  put(fs::path(home) / ".config" / "user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Immagini\"\n");
  const fs::path h(home);
  const std::string missing = (root / "missing").string();
  struct Case {
    const char* pictures_variable;
    const char* config_home;
    fs::path want;
  };
  const Case cases[] = {
      {"/x/Foto", config.c_str(), "/x/Foto/vorn"},  // the variable says
      {"relative", config.c_str(), h / "Bilder" / "vorn"},
      {nullptr, config.c_str(), h / "Bilder" / "vorn"},
      {nullptr, nullptr, h / "Immagini" / "vorn"},  // ~/.config without XDG_CONFIG_HOME
      {nullptr, "relative", h / "Immagini" / "vorn"},
      {nullptr, missing.c_str(), h / "Pictures" / "vorn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pictures_variable ? c.pictures_variable : "-") + " " +
                 (c.config_home ? c.config_home : "-"));
    EXPECT_EQ(default_screenshot_folder(c.pictures_variable, c.config_home, home.c_str()), c.want);
  }
  EXPECT_EQ(default_screenshot_folder(nullptr, nullptr, nullptr), fs::path());
}

// What stands in the file's place and is not a file is not read (a FIFO
// would keep the window waiting on its F12 for ever).
TEST_F(ScreenshotFolder, AnythingButAFileInTheDesktopsPlaceIsPassedOver) {
  const fs::path file = fs::path(config) / "user-dirs.dirs";
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(default_screenshot_folder(nullptr, config.c_str(), home.c_str()), fs::path(home) / "Pictures" / "vorn");
  fs::remove(file);
  fs::create_directory(file);
  EXPECT_EQ(default_screenshot_folder(nullptr, config.c_str(), home.c_str()), fs::path(home) / "Pictures" / "vorn");
  fs::remove(file);
  put(file, std::string(100 * 1024, '#') + "\nXDG_PICTURES_DIR=\"/srv/foto\"\n");
  EXPECT_EQ(default_screenshot_folder(nullptr, config.c_str(), home.c_str()), fs::path(home) / "Pictures" / "vorn");
}

}  // namespace
