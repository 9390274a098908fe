#include "hosts/settings.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "formats/shown_text.hpp"
#include "hosts/user_dirs.hpp"
#include "machine/whole_file.hpp"

namespace vorn {

namespace fs = std::filesystem;

namespace {

// A file no one would write by hand; anything larger is not read.
constexpr std::size_t kMaxSettingsBytes = 1 << 20;
// Beyond this many unusable lines the file is taken for something else.
constexpr int kMaxBadLines = 50;
// A file that says the same wrong thing thousands of times is told of in
// this many warnings and one line that counts the rest.
constexpr std::size_t kMostWarnings = 20;

constexpr std::string_view kLeftAsItIs = "; every setting takes its default, and the file is left as it is";

std::string line_warning(std::string_view name, std::size_t line, std::string_view what, std::string_view then) {
  std::string warning(name);
  return warning.append(":").append(std::to_string(line)).append(": ").append(what).append("; ").append(then);
}

// The text split at its line ends, each line without its "\n".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t begin = 0;;) {
    const std::size_t end = text.find('\n', begin);
    lines.push_back(text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
    if (end == std::string_view::npos) return lines;
    begin = end + 1;
  }
}

// The line (from 1) of the first byte that is no part of UTF-8 text, or 0.
std::size_t first_line_not_text(std::string_view text) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') ++line;
    if (c == 0) return line;
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The length the first byte promises, and the smallest code point that
    // needs it (shorter forms are not UTF-8), up to U+10FFFF without the
    // halves of UTF-16 pairs.
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (length == 0 || c > 0xF4 || i + length > text.size()) return line;
    char32_t code = c & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return line;
      code = (code << 6) | (next & 0x3F);
    }
    constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kShortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return line;
    i += length;
  }
  return 0;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view skip_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  return s;
}

// Nothing but blanks and perhaps a comment.
bool is_empty_or_comment(std::string_view s) {
  s = skip_blanks(s);
  return s.empty() || s.front() == '#';
}

// One value as the file writes it: a string in one of TOML's four quotings,
// or a bare word (a number, true or false).
struct Value {
  enum class Kind { Bare, String, Broken } kind = Kind::Broken;
  std::string text;       // a string's letters, escapes undone; a bare word as written
  std::size_t from = 0;   // in its first line, in bytes
  std::size_t to = 0;     // in its last line
  std::size_t lines = 1;  // how many lines it spans
  std::string_view why;   // what is wrong with a broken one
};

constexpr std::string_view kNeverClosed = "a string that is never closed";
constexpr std::string_view kBadEscape = "a string with an escape TOML does not have";
constexpr std::string_view kControlInString = "a string with a control character";
constexpr std::string_view kAfterValue = "something after the value";

// Undoes the escape at `s[i]` (just after its backslash) into `out`; false
// when TOML has no such escape.
bool undo_escape(std::string_view s, std::size_t& i, std::string& out) {
  const char c = s[i++];
  switch (c) {
    case 'b': out += '\b'; return true;
    case 't': out += '\t'; return true;
    case 'n': out += '\n'; return true;
    case 'f': out += '\f'; return true;
    case 'r': out += '\r'; return true;
    case '"': out += '"'; return true;
    case '\\': out += '\\'; return true;
    case 'u':
    case 'U': {
      const std::size_t digits = c == 'u' ? 4 : 8;
      if (i + digits > s.size()) return false;
      std::uint32_t code = 0;
      const auto [end, ec] = std::from_chars(s.data() + i, s.data() + i + digits, code, 16);
      if (ec != std::errc() || end != s.data() + i + digits || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return false;
      append_utf8(out, code);
      i += digits;
      return true;
    }
    default: return false;
  }
}

bool is_control(char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F; }

// Reads the value that begins at `from` in lines[first], which may go on
// over the lines below it when it is a string of three quotes.
Value read_value(const std::vector<std::string_view>& lines, std::size_t first, std::size_t from) {
  Value v;
  v.from = from;
  std::string_view line = lines[first];
  if (line.ends_with('\r')) line.remove_suffix(1);  // the "\r\n" of DOS
  const std::string_view rest = line.substr(from);
  const auto broken = [&](std::string_view why) {
    v.kind = Value::Kind::Broken;
    v.why = why;
    return v;
  };
  // Only a comment may follow the value on its line.
  const auto ends_at = [&](std::string_view last_line, std::size_t to) {
    v.to = to;
    if (!is_empty_or_comment(last_line.substr(to))) return broken(kAfterValue);
    return v;
  };
  if (rest.starts_with("\"\"\"") || rest.starts_with("'''")) {
    // The lines are views of one text: the string is looked for in what
    // follows its opening quotes up to the text's end.
    const bool literal = rest.front() == '\'';
    const std::string_view closing = rest.substr(0, 3);
    const char* const text_end = lines.back().data() + lines.back().size();
    const char* const begin = line.data() + from + 3;
    const std::string_view after(begin, static_cast<std::size_t>(text_end - begin));
    v.kind = Value::Kind::String;
    std::size_t i = 0;
    // A line end just after the opening quotes is no part of the string.
    if (after.starts_with("\r\n")) i = 2;
    else if (after.starts_with('\n')) i = 1;
    for (; i < after.size();) {
      if (after.substr(i).starts_with(closing)) {
        const std::string_view upto = after.substr(0, i);
        v.lines = 1 + static_cast<std::size_t>(std::count(upto.begin(), upto.end(), '\n'));
        const std::size_t last = first + v.lines - 1;
        std::string_view last_line = lines[last];
        if (last_line.ends_with('\r')) last_line.remove_suffix(1);
        return ends_at(last_line, static_cast<std::size_t>(after.data() + i + 3 - last_line.data()));
      }
      const char c = after[i];
      if (c == '\r' && after.substr(i + 1).starts_with('\n')) {
        ++i;  // the "\r\n" of DOS is a line end like any other
        continue;
      }
      if (!literal && c == '\\') {
        // A backslash that ends its line takes the blanks and line ends
        // after it away.
        std::size_t j = i + 1;
        while (j < after.size() && is_blank(after[j])) ++j;
        if (j < after.size() && (after[j] == '\n' || after[j] == '\r')) {
          while (j < after.size() && (is_blank(after[j]) || after[j] == '\n' || after[j] == '\r')) ++j;
          i = j;
          continue;
        }
        ++i;
        if (i >= after.size() || !undo_escape(after, i, v.text)) return broken(kBadEscape);
        continue;
      }
      if (c != '\n' && is_control(c)) return broken(kControlInString);
      v.text += c;
      ++i;
    }
    v.lines = lines.size() - first;  // an open string takes every line after it
    return broken(kNeverClosed);
  }
  if (rest.starts_with('"') || rest.starts_with('\'')) {
    const char quote = rest.front();
    v.kind = Value::Kind::String;
    const std::string_view text = line;
    for (std::size_t i = from + 1; i < text.size();) {
      const char c = text[i];
      if (c == quote) return ends_at(text, i + 1);
      if (quote == '"' && c == '\\') {
        ++i;
        if (i >= text.size() || !undo_escape(text, i, v.text)) return broken(kBadEscape);
        continue;
      }
      if (is_control(c)) return broken(kControlInString);
      v.text += c;
      ++i;
    }
    return broken(kNeverClosed);
  }
  std::size_t to = from;
  while (to < line.size() && !is_blank(line[to]) && line[to] != '#') ++to;
  v.kind = Value::Kind::Bare;
  v.text = std::string(line.substr(from, to - from));
  if (v.text.empty()) return broken("no value after \"=\"");
  return ends_at(line, to);
}


// A bare word TOML would take for a value: a number of some kind, true or false.
bool looks_like_a_value(std::string_view word) {
  const char c = word.front();
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || word == "true" || word == "false" || word == "inf" ||
         word == "nan";
}

// A TOML integer: decimal with an optional sign and "_" between digits, or
// hexadecimal, octal or binary after 0x, 0o, 0b.
std::optional<long long> whole_number(std::string_view word) {
  int base = 10;
  bool negative = false;
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'o' || word[1] == 'b')) {
    base = word[1] == 'x' ? 16 : word[1] == 'o' ? 8 : 2;
    word.remove_prefix(2);
  } else if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
    negative = word[0] == '-';
    word.remove_prefix(1);
  }
  if (word.empty() || word.front() == '_' || word.back() == '_' || word.find("__") != std::string_view::npos) return {};
  if (base == 10 && word.size() > 1 && word[0] == '0') return {};  // TOML has no leading zeros
  std::string digits;
  for (char c : word)
    if (c != '_') digits += c;
  long long n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n, base);
  if (ec != std::errc() || end != digits.data() + digits.size()) return {};
  return negative ? -n : n;
}

fs::path expand_home(std::string_view path) {
  if (path == "~" || path.starts_with("~/")) {
    if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h) / std::string(path.substr(path == "~" ? 1 : 2));
  }
  return fs::path(std::string(path));
}

// Puts a value of the file into its setting: TOML writes a number and true
// or false bare, a choice and a folder in quotes; false when the setting does
// not take it.
bool take_value(const SettingRow& row, const Value& v, Settings& s) {
  const SettingKind kind = setting_kind(row.field);
  const bool bare = kind == SettingKind::WholeNumber || kind == SettingKind::TrueOrFalse;
  if (v.kind != (bare ? Value::Kind::Bare : Value::Kind::String)) return false;
  return read_setting(row, v.text, s);
}

// The name before the "=" of a line, or why the line holds none. The line
// begins with neither a blank nor "#".
struct NameRead {
  std::string name;
  bool names_a_table = false;
  std::string_view why;
};

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

NameRead name_of(std::string_view line) {
  NameRead r;
  constexpr std::string_view kNoSetting = "no setting here (name = value)";
  const std::size_t equals = line.find('=');
  const std::string_view part = line.substr(0, equals);
  // A ";" after a space opens an INI comment, which TOML does not have; the
  // line is taken for no setting rather than read in half.
  const auto ini_comment_at = [&](std::size_t i) { return part[i] == ';' && i > 0 && is_space(part[i - 1]); };
  if (line.starts_with('[')) {
    for (std::size_t i = 1; i < part.size() && !ini_comment_at(i); ++i)
      if (part[i] == ']') {
        r.names_a_table = true;
        return r;
      }
    r.why = "a table's name without its \"]\"";
    return r;
  }
  // A name begins with a letter of its own, not another kind of space, a
  // second byte order mark or ";"; it holds no ":", the "=" of INI files.
  if (is_space(line.front()) || line.front() == ';' || line.starts_with("\xEF\xBB\xBF") || equals == std::string_view::npos) {
    r.why = kNoSetting;
    return r;
  }
  for (std::size_t i = 0; i < part.size(); ++i)
    if (part[i] == ':' || ini_comment_at(i)) {
      r.why = kNoSetting;
      return r;
    }
  std::size_t end = part.size();
  while (end > 0 && is_space(part[end - 1])) --end;
  // Only blanks stand between the name and its "=".
  if (part.find_first_not_of(" \t", end) != std::string_view::npos) {
    r.why = kNoSetting;
    return r;
  }
  r.name = std::string(part.substr(0, end));
  // TOML may quote a name.
  if (r.name.size() >= 2 && (r.name.front() == '"' || r.name.front() == '\'') && r.name.back() == r.name.front() &&
      r.name.find('\\') == std::string::npos)
    r.name = r.name.substr(1, r.name.size() - 2);
  return r;
}

// "[keys]", perhaps with blanks inside and a comment after; not "[[keys]]"
// (an array of tables) nor "[keys.more]".
bool names_the_keys_table(std::string_view line) {
  if (!line.starts_with('[')) return false;
  std::string_view rest = skip_blanks(line.substr(1));
  if (!rest.starts_with("keys")) return false;
  rest = skip_blanks(rest.substr(4));
  return rest.starts_with(']') && is_empty_or_comment(rest.substr(1));
}

// The actions' names, for a message: "\"up\", \"down\", ... or \"fullscreen\"".
std::string key_actions_list() {
  std::string names;
  for (std::size_t i = 0; i < std::size(kKeyActionRows); ++i)
    names.append(i == 0 ? "" : i + 1 == std::size(kKeyActionRows) ? " or " : ", ")
        .append("\"")
        .append(kKeyActionRows[i].name)
        .append("\"");
  return names;
}

bool is_remembered(const SettingRow& row) { return !std::holds_alternative<std::monostate>(row.remembered); }

std::string new_file_text() {
  std::string text =
      "# vorn's settings. The window rewrites only";
  std::vector<std::string_view> names;
  for (const SettingRow& row : kSettingRows)
    if (is_remembered(row)) names.push_back(row.name);
  std::string remembered;
  for (std::size_t i = 0; i < names.size(); ++i)
    remembered.append(i == 0 ? " " : i + 1 == names.size() ? " and " : ", ").append(names[i]);
  text += remembered + ",\n# each on its own line; everything else stays as you write it.\n#\n";
  for (const SettingRow& row : kSettingRows) {
    if (is_remembered(row)) continue;
    std::string line = "# " + std::string(row.name) + " = " + std::string(row.default_value);
    line.resize(std::max<std::size_t>(line.size() + 1, 34), ' ');
    text += line + "# " + std::string(row.help) + "\n";
  }
  return text;
}

}  // namespace

std::string_view scaling_name(Scaling s) { return kScalingNames[static_cast<std::size_t>(s)]; }

const SettingRow* setting_named(std::string_view name) {
  for (const SettingRow& row : kSettingRows)
    if (row.name == name) return &row;
  return nullptr;
}

std::string setting_text(const SettingRow& row, const Settings& s) {
  return std::visit(
      [&](auto member) -> std::string {
        using Type = std::remove_cvref_t<decltype(s.*member)>;
        if constexpr (std::is_same_v<Type, int>) {
          return std::to_string(s.*member);
        } else if constexpr (std::is_same_v<Type, bool>) {
          return s.*member ? "true" : "false";
        } else if constexpr (std::is_enum_v<Type>) {
          return "\"" + std::string(row.choices[static_cast<std::size_t>(s.*member)]) + "\"";
        } else {
          std::string quoted = "\"";
          for (char c : (s.*member).string()) {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
          }
          return quoted + "\"";
        }
      },
      row.field);
}

bool read_setting(const SettingRow& row, std::string_view word, Settings& s) {
  return std::visit(
      [&](auto member) {
        using Type = std::remove_reference_t<decltype(s.*member)>;
        if constexpr (std::is_same_v<Type, int>) {
          const auto n = whole_number(word);
          if (!n || *n < row.lowest || *n > row.highest) return false;
          s.*member = static_cast<int>(*n);
        } else if constexpr (std::is_same_v<Type, bool>) {
          if (word != "true" && word != "false") return false;
          s.*member = word == "true";
        } else if constexpr (std::is_enum_v<Type>) {
          const auto choice = std::find(row.choices.begin(), row.choices.end(), word);
          if (choice == row.choices.end()) return false;
          s.*member = static_cast<Type>(choice - row.choices.begin());
        } else {
          s.*member = expand_home(word);
        }
        return true;
      },
      row.field);
}

std::string setting_wants(const SettingRow& row) {
  return std::visit(
      [&](auto member) -> std::string {
        using Type = std::remove_cvref_t<decltype(Settings{}.*member)>;
        if constexpr (std::is_same_v<Type, int>) {
          return "a whole number from " + std::to_string(row.lowest) + " to " + std::to_string(row.highest);
        } else if constexpr (std::is_same_v<Type, bool>) {
          return "true or false";
        } else if constexpr (std::is_enum_v<Type>) {
          std::string choices;
          for (std::size_t i = 0; i < row.choices.size(); ++i)
            choices += (i == 0 ? "\"" : i + 1 == row.choices.size() ? " or \"" : ", \"") + std::string(row.choices[i]) + "\"";
          return choices;
        } else {
          return "a folder name in quotes";
        }
      },
      row.field);
}

std::string key_actions_text() {
  std::string text;
  for (const KeyActionRow& row : kKeyActionRows) {
    std::string line = "\"" + std::string(row.name) + "\"";
    line.resize(std::max<std::size_t>(line.size() + 1, 16), ' ');
    text += line + std::string(row.help) + "\n";
  }
  return text + "\"s\", \"n\", ...   one character: the game gets it as typed\n";
}

std::string folded_key_name(std::string_view name) {
  std::string folded(name);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

bool is_key_name(std::string_view name) {
  const std::string folded = folded_key_name(name);
  if (std::find(std::begin(kKeyNames), std::end(kKeyNames), folded) != std::end(kKeyNames)) return true;
  // One character that is neither a blank nor a control: a key that types it.
  if (name.empty()) return false;
  const auto first = static_cast<unsigned char>(name.front());
  const std::size_t length = first < 0x80 ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 0;
  if (length != name.size()) return false;
  // U+0080 to U+009F are controls too (a terminal takes U+009B for an escape).
  if (first == 0xC2 && static_cast<unsigned char>(name[1]) < 0xA0) return false;
  return length > 1 || (first > 0x20 && first < 0x7F);
}

const KeyMapping* mapped_key(const std::vector<KeyMapping>& keys, std::string_view name) {
  if (keys.empty()) return nullptr;  // the common case costs no folding
  const std::string folded = folded_key_name(name);
  for (const KeyMapping& k : keys)
    if (k.key == folded) return &k;
  return nullptr;
}

std::optional<KeyMapping> key_action_named(std::string_view action) {
  KeyMapping m;
  if (action.size() == 1 && action.front() > ' ' && action.front() < 0x7F) {
    m.action = std::string(action);
    m.game_key = m.action;
    return m;
  }
  const std::string folded = folded_key_name(action);
  for (const KeyActionRow& row : kKeyActionRows) {
    if (row.name != folded) continue;
    m.action = folded;
    m.game_key = std::string(row.game_key);
    m.window = row.window;
    return m;
  }
  return std::nullopt;
}

std::string example_settings_file() {
  std::string text;
  for (const SettingRow& row : kSettingRows) {
    std::string line = std::string(row.name) + " = " + std::string(row.default_value);
    line.resize(std::max<std::size_t>(line.size() + 1, 32), ' ');
    text += line + "# " + std::string(row.help) + "\n";
  }
  return text;
}

std::string page_settings_json() {
  const auto quoted = [](std::string_view word) {
    std::string q = "\"";
    for (char c : word) {
      if (c == '"' || c == '\\') q += '\\';
      q += c;
    }
    return q + "\"";
  };
  std::string json = "[";
  for (const SettingRow& row : kSettingRows) {
    if (!row.on_the_page) continue;
    const std::string value = setting_text(row, Settings{});
    json += (json.size() > 1 ? ",\n " : "") + std::string("{\"name\": ") + quoted(row.name) + ", \"value\": " + value;
    switch (setting_kind(row.field)) {
      case SettingKind::WholeNumber:
        json += ", \"lowest\": " + std::to_string(row.lowest) + ", \"highest\": " + std::to_string(row.highest);
        break;
      case SettingKind::Choice:
        json += ", \"choices\": [";
        for (std::size_t i = 0; i < row.choices.size(); ++i) json += (i == 0 ? "" : ", ") + quoted(row.choices[i]);
        json += "]";
        break;
      case SettingKind::TrueOrFalse:
      case SettingKind::Folder: break;
    }
    json += "}";
  }
  return json + "]\n";
}

SettingsFile parse_settings(std::string_view text, std::string_view name) {
  SettingsFile f;
  f.exists = true;
  f.text = std::string(text);
  const auto give_up = [&](std::string why) {
    f.settings = {};
    f.rewritable.clear();
    f.given.clear();
    f.first_table_line = 0;
    f.unreadable = true;
    f.warnings.push_back(std::string(name) + ": " + why + std::string(kLeftAsItIs));
    return f;
  };
  if (const std::size_t line = first_line_not_text(text))
    return give_up("not a text file (line " + std::to_string(line) + " holds bytes that are not UTF-8 text)");

  const std::vector<std::string_view> lines = lines_of(f.text);
  bool in_a_table = false;  // the lines below a table's name set nothing of vorn's
  std::unordered_set<std::string> tables;  // the tables named so far, each named in one warning
  int bad_lines = 0;
  std::size_t unsaid = 0;  // warnings beyond kMostWarnings
  const auto warn = [&](std::size_t line, std::string_view what, std::string_view then) {
    if (f.warnings.size() < kMostWarnings)
      f.warnings.push_back(line_warning(name, line, what, then));
    else
      ++unsaid;
  };
  // A table, by its name or a dotted key ("window.x"), holds no setting of
  // vorn's: it is named once, where it first appears.
  const auto unknown = [&](std::size_t line, std::string_view table_or_key) {
    if (!tables.emplace(table_or_key).second) return;
    warn(line, "unknown setting " + shown_text(table_or_key), "it is ignored");
  };
  bool in_keys = false;  // the lines below "[keys]" map keys
  std::size_t keys_table_line = 0;
  // Each key mapped so far, by its name, so that a table of any length is
  // read in one pass: the key's place in f.settings.keys.
  std::unordered_map<std::string, std::size_t> mapped;
  // One line of the [keys] table; false, with its warning, when it maps nothing.
  const auto take_key = [&](std::size_t line, std::string_view key_name, const Value& v) {
    const std::string key = folded_key_name(key_name);
    constexpr std::string_view kIgnored = "the line is ignored";
    if (setting_named(key)) {
      warn(line, shown_text(key) + " is a setting, not a key: settings stand above the first table", kIgnored);
      return false;
    }
    if (!is_key_name(key)) {
      warn(line, "no key is named \"" + shown_text(key_name) + "\"", kIgnored);
      return false;
    }
    if (v.kind != Value::Kind::String) {
      warn(line, shown_text(key) + " wants an action in quotes, such as \"up\"", kIgnored);
      return false;
    }
    std::optional<KeyMapping> mapping = key_action_named(v.text);
    if (!mapping) {
      warn(line, shown_text(key) + ": no action is named \"" + shown_text(v.text) + "\" (one character, or one of " + key_actions_list() + ")",
           kIgnored);
      return false;
    }
    if (const auto before = mapped.find(key); before != mapped.end()) {
      const KeyMapping& first = f.settings.keys[before->second];
      warn(line, shown_text(key) + " is already \"" + first.action + "\" (line " + std::to_string(first.line) + ")", kIgnored);
      return false;
    }
    mapped.emplace(key, f.settings.keys.size());
    mapping->key = key;
    mapping->line = line;
    f.settings.keys.push_back(std::move(*mapping));
    return true;
  };
  for (std::size_t n = 0; n < lines.size() && bad_lines <= kMaxBadLines; ++n) {
    std::string_view line = lines[n];
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::size_t indent = line.size() - skip_blanks(line).size();
    if (n == 0 && line.substr(indent).starts_with("\xEF\xBB\xBF")) indent += 3;  // a byte order mark
    const std::string_view stripped = line.substr(indent);
    if (stripped.empty() || stripped.front() == '#') continue;
    const std::size_t line_number = n + 1;
    const NameRead key = name_of(stripped);
    if (!key.why.empty()) {
      warn(line_number, key.why, "the line is ignored");
      ++bad_lines;
      continue;
    }
    if (key.names_a_table) {
      // "[window]", "[[window]]" and "[window.size]" all name the table window.
      std::string_view table = skip_blanks(stripped.substr(stripped.find_first_not_of('[')));
      table = table.substr(0, std::min(table.find_first_of(".]"), table.size()));
      while (!table.empty() && is_blank(table.back())) table.remove_suffix(1);
      if (!in_a_table) f.first_table_line = line_number;
      in_a_table = true;
      in_keys = false;
      if (names_the_keys_table(stripped)) {
        in_keys = true;
        // TOML takes a table named twice for a mistake; its keys still count
        // with the first one's, so that none of them is lost.
        if (keys_table_line == 0)
          keys_table_line = line_number;
        else
          warn(line_number, "[keys] is given a second time (first on line " + std::to_string(keys_table_line) + ")",
               "its keys count with the first one's");
        continue;
      }
      unknown(line_number, table);
      continue;
    }
    const std::size_t value_from = line.size() - skip_blanks(line.substr(line.find('=', indent) + 1)).size();
    const Value v = read_value(lines, n, value_from);
    const std::size_t first_line = n;
    n += v.lines - 1;  // the lines of a string of three quotes are its own
    if (in_keys) {
      if (!take_key(line_number, key.name, v)) ++bad_lines;
      continue;
    }
    if (in_a_table) continue;
    const SettingRow* row = setting_named(key.name);
    if (!row) {
      std::string_view top = key.name;
      top = top.substr(0, std::min(top.find('.'), top.size()));
      while (!top.empty() && is_blank(top.back())) top.remove_suffix(1);
      if (top.size() == key.name.size())
        warn(line_number, "unknown setting " + shown_text(key.name), "it is ignored");
      else if (top == "keys")
        warn(line_number, shown_text(key.name) + ": keys are given another meaning below a line [keys]", "the line is ignored");
      else
        unknown(line_number, top);
      continue;
    }
    const bool well_formed =
        v.kind == Value::Kind::String || (v.kind == Value::Kind::Bare && looks_like_a_value(v.text));
    if (!well_formed) {
      warn(line_number, shown_text(key.name) + " wants " + setting_wants(*row), "the default is used");
      ++bad_lines;
      continue;
    }
    if (std::any_of(f.given.begin(), f.given.end(), [&](const SettingsFile::Given& g) { return g.name == row->name; })) {
      warn(line_number, std::string(row->name) + " is given twice", "the line is ignored");
      ++bad_lines;
      continue;
    }
    if (is_remembered(*row) && v.lines == 1) f.rewritable.push_back({std::string(row->name), first_line + 1, v.from, v.to});
    if (take_value(*row, v, f.settings))
      f.given.push_back({row->name, line_number});
    else
      warn(line_number, shown_text(key.name) + " wants " + setting_wants(*row), "the default is used");
  }
  if (unsaid > 0)
    f.warnings.push_back(std::string(name) + ": " + std::to_string(unsaid) + " more warnings like these");
  if (bad_lines > kMaxBadLines) return give_up("too damaged to read");
  return f;
}

SettingsFile load_settings(const fs::path& file) {
  SettingsFile f;
  const auto cannot = [&](std::string why) {
    f.exists = true;
    f.unreadable = true;
    f.warnings.push_back(file.string() + ": " + why + std::string(kLeftAsItIs));
    return f;
  };
  // Without blocking, so that a FIFO or a device given as the file cannot
  // hold the program; only a regular file is read.
  FileRead read = read_whole_file(file, kMaxSettingsBytes);
  switch (read.outcome) {
    case FileRead::Outcome::Missing: return f;
    case FileRead::Outcome::CannotOpen: return cannot(std::string("cannot be opened: ") + std::strerror(read.error));
    case FileRead::Outcome::NotRegular: return cannot("not a regular file");
    case FileRead::Outcome::Failed: return cannot("cannot be read");
    case FileRead::Outcome::TooLarge: return cannot("too large to be a settings file");
    case FileRead::Outcome::Read: break;
  }
  const std::string text = std::move(read.bytes);
  return parse_settings(text, file.string());
}

namespace {

std::optional<std::string> remembered_text(const SettingRow& row, const RememberedSettings& now) {
  std::optional<std::string> text;
  std::visit(
      [&](auto kept, auto field) {
        if constexpr (!std::is_same_v<decltype(kept), std::monostate>) {
          using Kept = std::remove_cvref_t<decltype(now.*kept)>;
          using Type = std::remove_cvref_t<decltype(std::declval<Settings&>().*field)>;
          Settings s;
          if constexpr (std::is_same_v<Kept, std::optional<Type>>) {
            if (!(now.*kept)) return;
            s.*field = *(now.*kept);
          } else if constexpr (std::is_same_v<Kept, Type>) {
            s.*field = now.*kept;
          } else {
            return;
          }
          text = setting_text(row, s);
        }
      },
      row.remembered, row.field);
  return text;
}

}  // namespace

std::string remember_settings(const SettingsFile& file, const RememberedSettings& now) {
  // What the window remembers, as the file writes it; a value the window
  // may lack (the volume, until the player changes it) only when it has it.
  struct Value {
    std::string_view key;
    std::string text;
  };
  std::vector<Value> values;
  for (const SettingRow& row : kSettingRows)
    if (std::optional<std::string> text = remembered_text(row, now)) values.push_back({row.name, std::move(*text)});

  // Each value of one line, on a line the file has, is replaced where it
  // stands; the others are added at the end.
  struct Replacement {
    std::size_t from, to;  // in the text
    const std::string* by;
  };
  std::vector<Replacement> replaced;
  std::string appended;
  const std::vector<std::string_view> lines = lines_of(file.text);
  for (const Value& v : values) {
    const auto place = std::find_if(file.rewritable.begin(), file.rewritable.end(),
                                    [&](const ValuePlace& p) { return p.key == v.key; });
    if (place != file.rewritable.end() && place->line >= 1 && place->line <= lines.size() &&
        place->from <= place->to && place->to <= lines[place->line - 1].size()) {
      const std::size_t line_begin = static_cast<std::size_t>(lines[place->line - 1].data() - file.text.data());
      replaced.push_back({line_begin + place->from, line_begin + place->to, &v.text});
    } else {
      appended += std::string(v.key) + " = " + v.text + "\n";
    }
  }
  // Below a table's name a setting would belong to the table: the settings
  // the file lacks go above the first one.
  std::string above_tables;
  if (!appended.empty() && file.first_table_line >= 1 && file.first_table_line <= lines.size()) {
    const std::size_t table = static_cast<std::size_t>(lines[file.first_table_line - 1].data() - file.text.data());
    above_tables.swap(appended);
    replaced.push_back({table, table, &above_tables});
  }
  std::sort(replaced.begin(), replaced.end(), [](const Replacement& a, const Replacement& b) { return a.from < b.from; });
  std::string out;
  std::size_t copied = 0;  // how much of the text is in `out`
  for (const Replacement& r : replaced) {
    if (r.from < copied) continue;  // each setting has a line of its own
    out.append(file.text, copied, r.from - copied).append(*r.by);
    copied = r.to;
  }
  out.append(file.text, copied);
  if (!file.exists || file.text.empty()) out = new_file_text();
  if (!appended.empty()) {
    if (!out.empty() && out.back() != '\n') out += '\n';
    out += appended;
  }
  return out;
}

namespace {

// Two copies of vorn may close their windows at once: each reads the file
// again and writes it back while it holds this lock on the file's folder, so
// that neither puts back what the other has just changed.
class FolderLock {
 public:
  explicit FolderLock(const fs::path& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

}  // namespace

bool save_settings(const fs::path& file, const SettingsFile& loaded, const RememberedSettings& now,
                   std::string& error) {
  if (loaded.unreadable) return true;
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  const FolderLock lock(file.parent_path());
  // The file as it is now: the player may have edited it while the game ran,
  // and only the remembered values are vorn's to change.
  const SettingsFile current = load_settings(file);
  if (current.unreadable) return true;
  const std::string text = remember_settings(current, now);
  if (current.exists && text == current.text) return true;
  if (const auto failure = write_file_in_place(file, text)) {
    error = failure->message;
    return false;
  }
  return true;
}

fs::path settings_path(const char* xdg_config_home, const char* home) {
  if (xdg_config_home && *xdg_config_home == '/') return fs::path(xdg_config_home) / "vorn" / "vorn.conf";
  if (home && *home) return fs::path(home) / ".config" / "vorn" / "vorn.conf";
  return {};
}

fs::path default_screenshot_folder(const char* xdg_pictures_dir, const char* xdg_config_home, const char* home) {
  if (xdg_pictures_dir && *xdg_pictures_dir == '/') return fs::path(xdg_pictures_dir) / "vorn";
  if (const auto pictures = user_dir("XDG_PICTURES_DIR", xdg_config_home, home)) return *pictures / "vorn";
  if (home && *home) return fs::path(home) / "Pictures" / "vorn";
  return {};
}

fs::path screenshot_folder_of(const Settings& s) {
  if (!s.screenshot_folder.empty()) return s.screenshot_folder;
  return default_screenshot_folder(std::getenv("XDG_PICTURES_DIR"), std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

}  // namespace vorn
