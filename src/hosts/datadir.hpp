// Where vorn finds its game directory: the pictures, voices, voice players and
// record files it reads and writes by their bare names. An installed vorn
// reads what it delivers where it is installed, and keeps only the record
// files, which the game writes, in the player's own directory.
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
// player's records are never replaced: a game directory of its own. A voice
// the game has renamed to .voc counts as present. Each copy lands whole or
// not at all.
void copy_missing_files(const std::filesystem::path& from, const std::filesystem::path& to);

// Makes the player's directory ready to lie over the delivered one: creates
// it, copies in each record file it lacks, and takes away what an older vorn
// left there that is no longer used: copies of delivered data that are byte
// for byte what is delivered now, and links that lead nowhere. Anything else
// stays. Throws std::filesystem::filesystem_error.
void prepare_player_directory(const std::filesystem::path& player, const std::filesystem::path& delivered);

// Where the game plays: the directory it writes in, and the delivered data it
// reads in place under it (empty for a game directory of its own).
struct GameDirectory {
  std::filesystem::path own;
  std::filesystem::path delivered;
};

// The game directory: the current directory when it holds the game's files,
// as on the PC, unless it is where the data is delivered; else the player's
// directory over the installed data. Throws DataDirError when there is
// nothing to play.
GameDirectory find_game_directory(const std::filesystem::path& cwd, const std::filesystem::path& exe,
                                  const char* xdg_data_home, const char* home);

// The delivered data of this installation (or build tree), if there is any.
std::optional<std::filesystem::path> delivered_data(const std::filesystem::path& exe);

// True when dir is one of the places the delivered data is installed to,
// which vorn never writes into.
bool is_delivered_directory(const std::filesystem::path& dir, const std::filesystem::path& exe);

// The file this process runs from; empty where the system does not say.
std::filesystem::path executable_path();

// The same for this process: its current directory, executable and environment.
GameDirectory game_directory();

}  // namespace vorn
