#include "machine/game_files.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <system_error>
#include <utility>

namespace vorn {

namespace fs = std::filesystem;

namespace {

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool rename_no_replace(const fs::path& from, const fs::path& to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  // A file system without the no-replace flag: the listing was checked just before.
  std::error_code ec;
  if (fs::exists(fs::symlink_status(to, ec))) return false;
  fs::rename(from, to, ec);
  return !ec;
}

}  // namespace

bool is_delivered_data_name(std::string_view name) {
  const std::string ext = lowered(fs::path(std::string(name)).extension().string());
  return ext == ".grh" || ext == ".snd" || ext == ".voc" || ext == ".pch" || ext == ".exe";
}

GameFiles::GameFiles(fs::path own, fs::path delivered) : own_(std::move(own)) {
  if (!delivered.empty()) delivered_ = fs::absolute(delivered).lexically_normal();
}

namespace {

// The delivered file a link of the player's directory stands for, or nothing
// when it is no link a rename made.
fs::path delivered_behind(const fs::path& own, const fs::path& delivered, const fs::path& link) {
  std::error_code ec;
  fs::path target = fs::read_symlink(link, ec);
  if (ec) return {};
  if (target.is_relative()) target = own / target;
  target = target.lexically_normal();
  return target.parent_path() == delivered ? target : fs::path();
}

}  // namespace

bool GameFiles::counts_in_own(const fs::directory_entry& e) const {
  if (delivered_.empty()) return true;
  const std::string name = e.path().filename().string();
  // The lock and the writer's temporaries are vorn's own, not the game's.
  if (name.starts_with('.')) return false;
  std::error_code ec;
  if (e.is_symlink(ec)) return true;
  return !is_delivered_data_name(name);
}

std::vector<GameFiles::Entry> GameFiles::list() const {
  std::vector<Entry> entries;
  std::set<std::string> seen, renamed_away;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(own_, ec)) {
    if (!counts_in_own(e)) continue;
    const std::string name = e.path().filename().string();
    fs::path file = e.path();
    if (!delivered_.empty()) {
      if (fs::path behind = delivered_behind(own_, delivered_, e.path()); !behind.empty()) {
        renamed_away.insert(behind.filename().string());
        file = std::move(behind);
      }
    }
    seen.insert(name);
    entries.push_back({name, std::move(file), false});
  }
  if (delivered_.empty()) return entries;
  for (const fs::directory_entry& e : fs::directory_iterator(delivered_, ec)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with('.') || seen.count(name) || renamed_away.count(name)) continue;
    entries.push_back({name, e.path(), true});
  }
  return entries;
}

fs::path GameFiles::find(std::string_view name) const {
  const fs::path mine = own_ / std::string(name);
  if (delivered_.empty()) return mine;
  std::error_code ec;
  const fs::directory_entry e(mine, ec);
  if (!ec && e.exists(ec) && counts_in_own(e)) {
    const fs::path behind = delivered_behind(own_, delivered_, mine);
    return behind.empty() ? mine : behind;
  }
  const fs::path theirs = delivered_ / std::string(name);
  if (!fs::exists(theirs, ec)) return mine;
  // Renamed away, the delivered file goes by its link's name only.
  for (const fs::directory_entry& link : fs::directory_iterator(own_, ec))
    if (link.is_symlink(ec) && delivered_behind(own_, delivered_, link.path()) == theirs) return mine;
  return theirs;
}

bool GameFiles::rename(const Entry& entry, const std::string& new_name) const {
  const fs::path to = own_ / new_name;
  std::error_code ec;
  if (entry.is_delivered) {
    // Makes nothing over an existing name: a link is never made in place of a file.
    fs::create_symlink(entry.file, to, ec);
    return !ec;
  }
  if (!rename_no_replace(own_ / entry.name, to)) return false;
  // Back under its delivered name, a link stands for nothing the delivered
  // directory doesn't show by itself.
  if (!delivered_.empty() && delivered_behind(own_, delivered_, to) == delivered_ / new_name) fs::remove(to, ec);
  return true;
}

}  // namespace vorn
