#include "hosts/user_dirs.hpp"

#include <string>

#include "machine/whole_file.hpp"

namespace vorn {

namespace fs = std::filesystem;

namespace {

// A file of a few lines; anything larger is not one xdg-user-dirs wrote.
constexpr std::size_t kMaxUserDirsBytes = 64 * 1024;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A folder's path without "." or ".." and without a slash at its end.
fs::path bare(const fs::path& p) {
  fs::path n = p.lexically_normal();
  if (!n.has_filename() && n != n.root_path()) n = n.parent_path();
  return n;
}

// The value between the quotes, with its backslash escapes undone; nothing
// when the line is not KEY="value" with only blanks after the closing quote,
// or the value holds what only a shell could make sense of.
std::optional<std::string> quoted_value(std::string_view line, std::string_view key, std::string_view home) {
  while (!line.empty() && is_space(line.front())) line.remove_prefix(1);
  if (!line.starts_with(key)) return std::nullopt;
  line.remove_prefix(key.size());
  if (!line.starts_with("=\"")) return std::nullopt;
  line.remove_prefix(2);
  std::string value;
  std::size_t i = 0;
  if (line.starts_with("$HOME") && (line.size() == 5 || line[5] == '/' || line[5] == '"')) {
    if (home.empty() || home.front() != '/') return std::nullopt;
    value = home;
    i = 5;
  }
  for (;; ++i) {
    if (i >= line.size()) return std::nullopt;  // no closing quote
    const char c = line[i];
    if (c == '"') break;
    if (c == '$' || c == '`' || c == '\0') return std::nullopt;
    if (c == '\\') {
      if (++i >= line.size()) return std::nullopt;
      value += line[i];
      continue;
    }
    value += c;
  }
  for (++i; i < line.size(); ++i)
    if (!is_space(line[i])) return std::nullopt;
  return value;
}

}  // namespace

std::optional<fs::path> user_dir_from_text(std::string_view text, std::string_view key, std::string_view home) {
  std::optional<fs::path> found;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    const std::optional<std::string> value = quoted_value(line, key, home);
    // As in the shell, a later line stands in place of an earlier one, even
    // an unusable one.
    if (!value) {
      std::string_view trimmed = line;
      while (!trimmed.empty() && is_space(trimmed.front())) trimmed.remove_prefix(1);
      if (trimmed.starts_with(key) && trimmed.substr(key.size()).starts_with("=")) found.reset();
      continue;
    }
    const fs::path dir = bare(*value);
    // The home folder itself is how the desktop says a folder is not wanted.
    if (dir.is_absolute() && dir != bare(std::string(home)) && dir != dir.root_path())
      found = dir;
    else
      found.reset();
  }
  return found;
}

std::optional<fs::path> user_dir(std::string_view key, const char* xdg_config_home, const char* home) {
  fs::path file;
  if (xdg_config_home && *xdg_config_home == '/')
    file = fs::path(xdg_config_home) / "user-dirs.dirs";
  else if (home && *home == '/')
    file = fs::path(home) / ".config" / "user-dirs.dirs";
  else
    return std::nullopt;
  // Read without waiting: a FIFO or a device standing there is not read.
  const FileRead read = read_whole_file(file, kMaxUserDirsBytes);
  if (read.outcome != FileRead::Outcome::Read) return std::nullopt;
  const std::string& text = read.bytes;
  return user_dir_from_text(text, key, home ? home : "");
}

}  // namespace vorn
