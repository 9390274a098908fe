#include "hosts/datadir.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "machine/game_files.hpp"
#include "machine/whole_file.hpp"

namespace vorn {

namespace fs = std::filesystem;

bool holds_game_files(const fs::path& dir) {
  std::error_code ec;
  return fs::is_regular_file(dir / "proce.tip", ec);
}

std::vector<fs::path> installed_data_candidates(const fs::path& exe) {
  const fs::path bin = exe.parent_path();
  return {bin / "data", bin.parent_path() / "share" / "vorn"};
}

std::optional<fs::path> player_directory(const char* xdg_data_home, const char* home) {
  // A relative XDG_DATA_HOME is to be ignored, as for every program.
  if (xdg_data_home && *xdg_data_home && fs::path(xdg_data_home).is_absolute())
    return fs::path(xdg_data_home) / "vorn";
  if (home && *home) return fs::path(home) / ".local" / "share" / "vorn";
  return std::nullopt;
}

namespace {

std::string delivered_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in || !bytes)
    throw fs::filesystem_error("cannot read", file, std::make_error_code(std::errc::io_error));
  return std::move(bytes).str();
}

}  // namespace

bool is_game_file(const fs::path& name) {
  const std::string ext = name.extension().string();
  return ext == ".grh" || ext == ".snd" || ext == ".pch" || name == "score.max" || name == "proce.tip" ||
         name == "sound.cop";
}

void copy_missing_files(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(from)) {
    const fs::path name = entry.path().filename();
    if (!entry.is_regular_file() || !is_game_file(name)) continue;
    const fs::path target = to / name;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec))) continue;
    // While a Sound Blaster is chosen the voices carry the extension .voc.
    if (name.extension() == ".snd" && fs::exists(to / fs::path(name).replace_extension(".voc"), ec)) continue;
    // Written in place, so that a copy cut short is never taken for the
    // player's own file on the next run; with the delivered file's mode.
    const std::string bytes = delivered_bytes(entry.path());
    if (const auto failure = write_file_in_place(target, bytes, entry.status().permissions()))
      throw fs::filesystem_error("cannot write", target, std::error_code(failure->error, std::system_category()));
  }
}

namespace {

// The delivered file an older vorn's copy was made from: under the names a
// Sound Blaster session gives them, the voice players and the voices.
fs::path delivered_original(const fs::path& delivered, const std::string& name) {
  if (name == "vplay.exe") return delivered / "sound.pch";
  if (name == "play.exe") return delivered / "sound2.pch";
  if (fs::path(name).extension() == ".voc") return delivered / fs::path(name).replace_extension(".snd");
  return delivered / name;
}

bool same_bytes(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (!fs::is_regular_file(b, ec) || fs::equivalent(a, b, ec) || ec) return false;
  if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
  return delivered_bytes(a) == delivered_bytes(b);
}

}  // namespace

void prepare_player_directory(const fs::path& player, const fs::path& delivered) {
  fs::create_directories(player);
  for (const auto& entry : fs::directory_iterator(player)) {
    const std::string name = entry.path().filename().string();
    if (!is_delivered_data_name(name)) continue;
    std::error_code ec;
    if (entry.is_symlink(ec)) {
      // A rename's link into a place the data is no longer delivered to.
      if (!fs::exists(entry.status(ec))) fs::remove(entry.path());
      continue;
    }
    // Only what an upgrade would have replaced anyway goes: a copy that
    // differs may be the player's own, and stays (unused).
    if (entry.is_regular_file(ec) && same_bytes(entry.path(), delivered_original(delivered, name)))
      fs::remove(entry.path());
  }
  for (const std::string_view record_file : kRecordFileNames) {
    const fs::path target = player / record_file, source = delivered / record_file;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec)) || !fs::is_regular_file(source, ec)) continue;
    // Written in place, so that a copy cut short is never taken for the
    // player's own file on the next run. The player's copy can be written
    // however the delivered one is kept.
    const std::string bytes = delivered_bytes(source);
    const fs::perms mode = fs::status(source).permissions() | fs::perms::owner_read | fs::perms::owner_write;
    if (const auto failure = write_file_in_place(target, bytes, mode))
      throw fs::filesystem_error("cannot write", target, std::error_code(failure->error, std::system_category()));
  }
}

std::optional<fs::path> delivered_data(const fs::path& exe) {
  for (const fs::path& c : installed_data_candidates(exe))
    if (holds_game_files(c)) return fs::absolute(c).lexically_normal();
  return std::nullopt;
}

bool is_delivered_directory(const fs::path& dir, const fs::path& exe) {
  for (const fs::path& c : installed_data_candidates(exe)) {
    std::error_code ec;
    if (fs::equivalent(dir, c, ec)) return true;
  }
  return false;
}

GameDirectory find_game_directory(const fs::path& cwd, const fs::path& exe, const char* xdg_data_home,
                                  const char* home) {
  // Started inside the installed data, the game still plays over it, never in it.
  if (holds_game_files(cwd) && !is_delivered_directory(cwd, exe)) return {cwd, {}};
  const auto player = player_directory(xdg_data_home, home);
  std::string looked = cwd.string();
  for (const fs::path& c : installed_data_candidates(exe)) looked += ", " + c.string();
  if (!player) throw DataDirError("no game files in " + looked + ", and neither XDG_DATA_HOME nor HOME is set");
  if (is_delivered_directory(*player, exe))
    throw DataDirError("the player's directory " + player->string() +
                       " is where the game's data is installed, which vorn never changes; set XDG_DATA_HOME elsewhere");
  if (const auto source = delivered_data(exe)) {
    try {
      prepare_player_directory(*player, *source);
    } catch (const fs::filesystem_error& e) {
      throw DataDirError("cannot prepare the game directory " + player->string() + ": " + e.code().message());
    }
    return {*player, *source};
  }
  // Nothing installed to read, but an older vorn's whole copy: it plays by itself.
  if (holds_game_files(*player)) return {*player, {}};
  throw DataDirError("no game files in " + looked + ", " + player->string());
}

fs::path executable_path() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe;
}

GameDirectory game_directory() {
  return find_game_directory(fs::current_path(), executable_path(), std::getenv("XDG_DATA_HOME"),
                             std::getenv("HOME"));
}

}  // namespace vorn
