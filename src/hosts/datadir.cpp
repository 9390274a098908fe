#include "hosts/datadir.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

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

fs::path find_game_directory(const fs::path& cwd, const fs::path& exe, const char* xdg_data_home,
                             const char* home) {
  if (holds_game_files(cwd)) return cwd;
  const auto player = player_directory(xdg_data_home, home);
  std::string looked = cwd.string();
  std::optional<fs::path> source;
  for (const fs::path& c : installed_data_candidates(exe)) {
    looked += ", " + c.string();
    if (!source && holds_game_files(c)) source = c;
  }
  if (!player) throw DataDirError("no game files in " + looked + ", and neither XDG_DATA_HOME nor HOME is set");
  if (source) {
    try {
      copy_missing_files(*source, *player);
    } catch (const fs::filesystem_error& e) {
      throw DataDirError("cannot fill the game directory " + player->string() + ": " + e.code().message());
    }
  }
  if (!holds_game_files(*player))
    throw DataDirError("no game files in " + looked + ", " + player->string());
  return *player;
}

fs::path executable_path() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe;
}

fs::path game_directory() {
  return find_game_directory(fs::current_path(), executable_path(), std::getenv("XDG_DATA_HOME"),
                             std::getenv("HOME"));
}

}  // namespace vorn
