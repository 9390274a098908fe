#include "hosts/settings.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

namespace vorn {

namespace fs = std::filesystem;

namespace {

// A file no one would write by hand; anything larger is not read.
constexpr std::size_t kMaxSettingsBytes = 1 << 20;
// Beyond this many unreadable lines the rest of the file is not tried.
constexpr int kMaxBadLines = 50;

// What a new settings file says about the keys it does not set.
constexpr std::string_view kNewFileHeader =
    "# vorn's settings. The window rewrites only window_width, window_height,\n"
    "# fullscreen and volume, on their own lines; everything else stays as you write it.\n"
    "#\n"
    "# scale = \"fit\"                  # or \"integer\": whole multiples of 640 x 480, even pixels\n"
    "# pause_on_focus_loss = false    # pause the game while the window is in the background\n"
    "# screenshot_folder = \"~/Pictures/vorn\"\n"
    "# ask_processor_and_sound = true # false: use the answers stored in proce.tip and sound.cop\n";

std::string line_warning(std::string_view name, std::size_t line, std::string_view what) {
  std::ostringstream m;
  m << name << ":" << line << ": " << what;
  return m.str();
}

// Blanks one line of the text (1-based), keeping the line count.
void blank_line(std::string& text, std::size_t line) {
  std::size_t begin = 0;
  for (std::size_t l = 1; l < line && begin != std::string::npos; ++l) {
    begin = text.find('\n', begin);
    if (begin != std::string::npos) ++begin;
  }
  if (begin == std::string::npos || begin > text.size()) return;
  const std::size_t end = std::min(text.find('\n', begin), text.size());
  text.erase(begin, end - begin);
}

// The lines with a character beyond ASCII anywhere but in a one-line string
// value (the text after "=") or a comment. No setting needs one elsewhere, and
// the TOML library of Debian 12 (3.3.0) reaches a point it holds unreachable
// when it asks whether such a character is white space: outside strings, in
// quoted keys, and in multi-line strings. Those lines are left out before it
// reads.
std::vector<std::size_t> lines_with_stray_characters(std::string_view text) {
  enum class In { Nothing, Comment, Basic, Literal, LongBasic, LongLiteral };
  In in = In::Nothing;
  bool value_string = false;  // the string began right after an "="
  char last_outside = '\n';   // the last character outside strings, blanks aside
  std::vector<std::size_t> bad;
  std::size_t line = 1;
  const auto mark = [&] {
    if (bad.empty() || bad.back() != line) bad.push_back(line);
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool beyond_ascii = static_cast<unsigned char>(c) >= 0x80;
    const auto ahead = [&](std::string_view s) { return text.substr(i, s.size()) == s; };
    if (c == '\n') {
      ++line;
      if (in == In::Comment || in == In::Basic || in == In::Literal) in = In::Nothing;
      if (in == In::Nothing) last_outside = '\n';
      continue;
    }
    switch (in) {
      case In::Nothing:
        if (c == '#') in = In::Comment;
        else if (ahead("\"\"\"")) in = In::LongBasic, i += 2;
        else if (ahead("\'\'\'")) in = In::LongLiteral, i += 2;
        else if (c == '"') in = In::Basic, value_string = last_outside == '=';
        else if (c == '\'') in = In::Literal, value_string = last_outside == '=';
        else if (beyond_ascii) mark();
        if (c != ' ' && c != '\t') last_outside = c;
        break;
      case In::Basic:
      case In::LongBasic:
        if (beyond_ascii && (in == In::LongBasic || !value_string)) mark();
        if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n') ++i;
        else if (in == In::Basic && c == '"') in = In::Nothing;
        else if (in == In::LongBasic && ahead("\"\"\"")) in = In::Nothing, i += 2;
        break;
      case In::Literal:
        if (beyond_ascii && !value_string) mark();
        if (c == '\'') in = In::Nothing;
        break;
      case In::LongLiteral:
        if (beyond_ascii) mark();
        if (ahead("\'\'\'")) in = In::Nothing, i += 2;
        break;
      case In::Comment:
        break;
    }
  }
  return bad;
}

// Parses what can be parsed: each line that breaks the file is reported and
// left out, and the rest is read again.
toml::table parse_tolerantly(std::string text, std::string_view name, std::vector<std::string>& warnings) {
  for (int attempt = 0; attempt <= kMaxBadLines; ++attempt) {
    // Again before every reading, until none is left: a line left out can end
    // or open a string, and so bring other characters outside one.
    for (auto bad = lines_with_stray_characters(text); !bad.empty(); bad = lines_with_stray_characters(text)) {
      for (const std::size_t line : bad) {
        warnings.push_back(line_warning(name, line, "a character no setting has; the line is ignored"));
        blank_line(text, line);
      }
    }
    try {
      return toml::parse(text, std::string(name));
    } catch (const toml::parse_error& e) {
      const std::size_t line = e.source().begin.line;
      warnings.push_back(line_warning(name, line, std::string(e.description()) + "; the line is ignored"));
      const std::string before = text;
      blank_line(text, line);
      if (text == before) break;  // nothing left to leave out
    }
  }
  warnings.push_back(std::string(name) + ": too damaged to read; every setting takes its default");
  return {};
}

fs::path expand_home(std::string_view path) {
  if (path == "~" || path.starts_with("~/")) {
    if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h) / std::string(path.substr(path == "~" ? 1 : 2));
  }
  return fs::path(std::string(path));
}

struct Reader {
  std::string_view name;
  std::vector<std::string>& warnings;

  void bad(const toml::node& n, std::string_view key, std::string_view wanted) {
    warnings.push_back(line_warning(name, n.source().begin.line,
                                    std::string(key) + " wants " + std::string(wanted) + "; the default is used"));
  }

  void flag(const toml::node& n, std::string_view key, bool& out) {
    if (auto v = n.value<bool>(); v && n.is_boolean())
      out = *v;
    else
      bad(n, key, "true or false");
  }

  void whole(const toml::node& n, std::string_view key, int lo, int hi, int& out) {
    const auto v = n.is_integer() ? n.value<std::int64_t>() : std::nullopt;
    if (v && *v >= lo && *v <= hi)
      out = static_cast<int>(*v);
    else
      bad(n, key, "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
  }
};

}  // namespace

std::string_view scaling_name(Scaling s) { return s == Scaling::Integer ? "integer" : "fit"; }

std::optional<Scaling> scaling_named(std::string_view name) {
  if (name == "fit") return Scaling::Fit;
  if (name == "integer") return Scaling::Integer;
  return std::nullopt;
}

SettingsFile parse_settings(std::string_view text, std::string_view name) {
  SettingsFile f;
  f.exists = true;
  f.text = std::string(text);
  const toml::table table = parse_tolerantly(f.text, name, f.warnings);
  Reader r{name, f.warnings};
  Settings& s = f.settings;
  for (const auto& [key, node] : table) {
    const std::string_view k = key.str();
    if (k == "window_width") {
      r.whole(node, k, 0, 16384, s.window_width);
    } else if (k == "window_height") {
      r.whole(node, k, 0, 16384, s.window_height);
    } else if (k == "fullscreen") {
      r.flag(node, k, s.fullscreen);
    } else if (k == "scale") {
      const auto v = node.value<std::string>();
      const auto scaling = v && node.is_string() ? scaling_named(*v) : std::nullopt;
      if (scaling)
        s.scaling = *scaling;
      else
        r.bad(node, k, "\"fit\" or \"integer\"");
    } else if (k == "volume") {
      r.whole(node, k, 0, 100, s.volume);
    } else if (k == "pause_on_focus_loss") {
      r.flag(node, k, s.pause_on_focus_loss);
    } else if (k == "screenshot_folder") {
      const auto v = node.value<std::string>();
      if (v && node.is_string())
        s.screenshot_folder = expand_home(*v);
      else
        r.bad(node, k, "a folder name in quotes");
    } else if (k == "ask_processor_and_sound") {
      r.flag(node, k, s.ask_at_start);
    } else {
      f.warnings.push_back(line_warning(name, key.source().begin.line,
                                        "unknown setting " + std::string(k) + "; it is ignored"));
    }
  }
  return f;
}

SettingsFile load_settings(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return {};
  std::ifstream in(file, std::ios::binary);
  std::string text;
  if (in) {
    char buf[4096];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
      text.append(buf, static_cast<std::size_t>(in.gcount()));
      if (text.size() > kMaxSettingsBytes) break;
    }
  }
  if (!in.eof() || text.size() > kMaxSettingsBytes) {
    SettingsFile f;
    f.exists = true;
    f.warnings.push_back(file.string() + (text.size() > kMaxSettingsBytes ? ": too large to be a settings file"
                                                                          : ": cannot be read") +
                         "; every setting takes its default");
    return f;
  }
  return parse_settings(text, file.string());
}

std::string remember_settings(const SettingsFile& file, const RememberedSettings& now) {
  struct Value {
    std::string_view key;
    std::string text;
  };
  std::vector<Value> values = {
      {"window_width", std::to_string(now.window_width)},
      {"window_height", std::to_string(now.window_height)},
      {"fullscreen", now.fullscreen ? "true" : "false"},
  };
  if (now.volume) values.push_back({"volume", std::to_string(*now.volume)});

  // Where each value stands in the text: the same tolerant reading as at start.
  std::vector<std::string> ignored;
  const toml::table table = parse_tolerantly(file.text, "settings", ignored);
  std::vector<std::string> lines;
  {
    std::size_t begin = 0;
    while (begin <= file.text.size()) {
      const std::size_t end = file.text.find('\n', begin);
      lines.push_back(file.text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
      if (end == std::string::npos) break;
      begin = end + 1;
    }
  }
  std::string appended;
  for (const Value& v : values) {
    const toml::node* node = table.get(v.key);
    const toml::source_region where = node ? node->source() : toml::source_region{};
    // A value of one line, on a line the file has: replaced where it stands.
    if (node && where.begin.line == where.end.line && where.begin.line >= 1 && where.begin.line <= lines.size()) {
      std::string& line = lines[where.begin.line - 1];
      const std::size_t from = where.begin.column - 1, to = where.end.column - 1;
      if (from <= to && to <= line.size()) {
        line.replace(from, to - from, v.text);
        continue;
      }
    }
    appended += std::string(v.key) + " = " + v.text + "\n";
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += lines[i];
    if (i + 1 < lines.size()) out += '\n';
  }
  if (!file.exists || file.text.empty()) out = std::string(kNewFileHeader);
  if (!appended.empty()) {
    if (!out.empty() && out.back() != '\n') out += '\n';
    out += appended;
  }
  return out;
}

bool save_settings(const fs::path& file, const SettingsFile& loaded, const RememberedSettings& now,
                   std::string& error) {
  const std::string text = remember_settings(loaded, now);
  if (loaded.exists && text == loaded.text) return true;
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  const fs::path temp = file.parent_path() / ("." + file.filename().string() + ".new");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      error = "cannot write " + temp.string();
      fs::remove(temp, ec);
      return false;
    }
  }
  fs::rename(temp, file, ec);
  if (ec) {
    error = "cannot replace " + file.string() + ": " + ec.message();
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

fs::path settings_path(const char* xdg_config_home, const char* home) {
  if (xdg_config_home && *xdg_config_home == '/') return fs::path(xdg_config_home) / "vorn" / "vorn.conf";
  if (home && *home) return fs::path(home) / ".config" / "vorn" / "vorn.conf";
  return {};
}

fs::path default_screenshot_folder(const char* xdg_pictures_dir, const char* home) {
  if (xdg_pictures_dir && *xdg_pictures_dir == '/') return fs::path(xdg_pictures_dir) / "vorn";
  if (home && *home) return fs::path(home) / "Pictures" / "vorn";
  return {};
}

}  // namespace vorn
