// The game directory as the game sees it. The game reads, writes and renames
// its files by bare names in one directory; an installed vorn keeps the
// delivered pictures, voices and players where they are installed, never
// changed, and only what the game writes in the player's own directory.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The record files: the game writes them, so they are the player's own.
inline constexpr std::array<std::string_view, 3> kRecordFileNames = {"score.max", "proce.tip", "sound.cop"};

// A name that delivered data goes by, or one a Sound Blaster session's
// renames give it: a picture, a voice (.snd, renamed .voc), a voice player
// (.pch, renamed .exe).
bool is_delivered_data_name(std::string_view name);

// One directory made of two: the player's own directory over the delivered
// one. In the player's directory count the files the game wrote and the links
// its renames made; a plain file there named like delivered data is a copy an
// older vorn made, and is passed over. A rename of a delivered file leaves it
// where it is and puts a link under the new name into the player's
// directory; while a link leads to it, the delivered file is seen under the
// link's name alone. Renamed back, the link goes. Without a delivered
// directory the player's directory is the whole game directory, as on the PC.
class GameFiles {
 public:
  explicit GameFiles(std::filesystem::path own, std::filesystem::path delivered = {});

  // Where the game writes; a child program's working directory.
  const std::filesystem::path& own() const { return own_; }
  // Where the delivered files are read in place; empty for a game directory of its own.
  const std::filesystem::path& delivered() const { return delivered_; }

  struct Entry {
    std::string name;            // the name the game sees
    std::filesystem::path file;  // where its bytes are (a rename's link: the delivered file)
    bool is_delivered = false;   // lies in the delivered directory, not the player's
  };

  // Every name the game sees, the player's files before the delivered ones.
  std::vector<Entry> list() const;
  // Where the file of that exact name is read; own()/name when there is none.
  std::filesystem::path find(std::string_view name) const;
  // Gives an entry the new name, replacing nothing; false when the system
  // refuses or the name is taken.
  bool rename(const Entry& entry, const std::string& new_name) const;

 private:
  bool counts_in_own(const std::filesystem::directory_entry& e) const;
  std::filesystem::path own_, delivered_;
};

}  // namespace vorn
