// Where vorn finds its game directory: the pictures, voices, voice players and
// record files it reads and writes by their bare names.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorn {

// The delivered data could not be found; the text says where vorn looked.
struct DataDirError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// True when a directory holds the game's delivered files (its "proce.tip").
bool holds_game_files(const std::filesystem::path& dir);

// Where the delivered data may be installed, nearest first: <exe dir>/data
// in the build tree, <prefix>/share/vorn beside <prefix>/bin.
std::vector<std::filesystem::path> installed_data_candidates(const std::filesystem::path& exe);

// The player's own game directory: $XDG_DATA_HOME/vorn, or
// ~/.local/share/vorn; nothing when neither variable gives a place.
std::optional<std::filesystem::path> player_directory(const char* xdg_data_home, const char* home);

// The game's own files: pictures (.grh), voices (.snd), voice players (.pch)
// and the three record files.
bool is_game_file(const std::filesystem::path& name);

// Copies into `to` each delivered file of `from` that `to` lacks, so that a
// player's records are never replaced. A voice the game has renamed to .voc
// counts as present. Each copy lands whole or not at all.
void copy_missing_files(const std::filesystem::path& from, const std::filesystem::path& to);

// The game directory: the current directory when it holds the game's files,
// as on the PC; else the player's directory, created and filled on first run
// from the installed data. Throws DataDirError when there is nothing to play.
std::filesystem::path find_game_directory(const std::filesystem::path& cwd, const std::filesystem::path& exe,
                                          const char* xdg_data_home, const char* home);

// The file this process runs from; empty where the system does not say.
std::filesystem::path executable_path();

// The same for this process: its current directory, executable and environment.
std::filesystem::path game_directory();

}  // namespace vorn
