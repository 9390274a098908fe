#include "hosts/settings.hpp"

// The reader stops at the first line it cannot read, and does so many times
// for a damaged file: it reports that in what it returns, not by throwing.
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

#include <algorithm>
#include <fstream>
#include <system_error>

#include "machine/whole_file.hpp"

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

std::string line_warning(std::string_view name, std::size_t line, std::string_view what, std::string_view then) {
  const std::string number = std::to_string(line);
  std::string warning;
  warning.reserve(name.size() + number.size() + what.size() + then.size() + 4);
  return warning.append(name).append(":").append(number).append(": ").append(what).append("; ").append(then);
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

bool is_bare_key_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// What one look through the text tells of each line before the TOML library
// reads it.
struct LineScan {
  struct Left {
    std::size_t line;
    std::string_view why;
  };
  // Lines the library must not see (see scan_lines), in order.
  std::vector<Left> to_leave_out;
  struct Line {
    bool begins_afresh;  // outside any string and any brackets
    // The line begins and ends outside any string and any brackets, so it
    // can be read on its own.
    bool stands_alone;
    bool names_a_table;  // it begins with "[" (outside any of them)
  };
  std::vector<Line> lines;  // by line, from 0

  bool names_a_table() const {
    return std::any_of(lines.begin(), lines.end(), [](const Line& l) { return l.names_a_table; });
  }
};

constexpr std::string_view kStrayCharacter = "a character no setting has";
constexpr std::string_view kHeaderWithoutName = "\"[\" without a name after it";
constexpr std::string_view kBraceInList = "\"}\" in a list";
constexpr std::string_view kDateWithoutTime = "a date whose time does not follow its \"T\"";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// What the library may take for a date when a blank follows it: ten
// characters of a value, underscores aside, with "-" fifth and eighth, ending
// before `end`.
bool looks_like_a_date_before(std::string_view text, std::size_t end) {
  std::string value;
  for (std::size_t i = end; i > 0 && value.size() < 10;) {
    const char c = text[--i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ']' || c == '}' || c == ',' || c == '#') break;
    if (c != '_') value.insert(value.begin(), c);
  }
  return value.size() == 10 && is_digit(value[0]) && value[4] == '-' && value[7] == '-';
}

// YYYY-MM-DD ends just before `end`.
bool date_ends_at(std::string_view text, std::size_t end) {
  if (end < 10) return false;
  const std::string_view date = text.substr(end - 10, 10);
  for (std::size_t i = 0; i < date.size(); ++i)
    if (i == 4 || i == 7 ? date[i] != '-' : !is_digit(date[i])) return false;
  return true;
}

// Looks for the lines the TOML library of Debian 12 (3.3.0) must not read:
// - a character beyond ASCII anywhere but in a one-line string value (right
//   after the line's first "=") or a comment. No setting needs one elsewhere,
//   and the library reaches a point it holds unreachable when it asks whether
//   such a character is white space: outside strings, in quoted keys, in
//   multi-line strings, and in what it looks through for the end of a value;
// - a "[" or "[[" at the start of a line with no name after it (the end of
//   the line, "=", "#", ...): the library takes for granted that a name
//   starts there;
// - a "}" in a list ("[1, }"): the library takes for granted that a value
//   starts there;
// - a date and a "T" with no digit after it ("1979-05-27T:00"), or a blank
//   and one digit ("1979-05-27 0"): the library takes for granted that a
//   time starts there, or goes on.
// And which lines stand alone.
void scan_lines(std::string_view text, LineScan& scan) {
  enum class In { Nothing, Comment, Basic, Literal, LongBasic, LongLiteral };
  In in = In::Nothing;
  std::string brackets;       // the "[" and "{" open outside strings and comments
  bool value_string = false;  // the string is the value of a setting
  int equals_on_line = 0;     // the "=" outside strings so far on this line
  char last_outside = '\n';   // the last character outside strings, blanks aside
  bool line_begun = false;    // something but blanks came on this line
  bool began_afresh = true;   // the line began outside strings and brackets
  bool names_a_table = false;
  scan.to_leave_out.clear();
  scan.lines.clear();
  if (scan.lines.capacity() == 0) scan.lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::size_t line = 1;
  const auto leave_out = [&](std::string_view why) {
    if (scan.to_leave_out.empty() || scan.to_leave_out.back().line != line) scan.to_leave_out.push_back({line, why});
  };
  // A string right after the line's first "=": anything else the library
  // may look through before it sees a string there.
  const auto is_value = [&] { return last_outside == '=' && equals_on_line == 1 && brackets.empty(); };
  const std::size_t size = text.size();
  // A quote that is no string's start is just another character of a value
  // to the library: what follows it is seen as such.
  const auto date_then_one_digit = [&](std::size_t i) {
    return text[i] == ' ' && i + 2 < size && is_digit(text[i + 1]) && !is_digit(text[i + 2]) &&
           looks_like_a_date_before(text, i);
  };
  const auto three = [&](std::size_t i, char quote) { return i + 2 < size && text[i + 1] == quote && text[i + 2] == quote; };
  // A table's name must follow the "[" (or "[[") at `i`, after blanks.
  const auto header_has_name = [&](std::size_t i) {
    std::size_t j = i + 1;
    const bool array = j < size && text[j] == '[';
    if (array) ++j;
    const std::size_t blanks_from = j;
    while (j < size && (text[j] == ' ' || text[j] == '\t')) ++j;
    if (j == size) return true;  // the library stops at the end by itself
    const char c = text[j];
    return is_bare_key_character(c) || c == '"' || c == '\'' || c == ']' || (c == '[' && !array && j > blanks_from);
  };
  for (std::size_t i = 0; i <= size; ++i) {
    if (i == size || text[i] == '\n') {
      if (in == In::Comment || in == In::Basic || in == In::Literal) in = In::Nothing;
      if (in == In::Nothing) last_outside = '\n';
      const bool ends_afresh = in == In::Nothing && brackets.empty();
      scan.lines.push_back({began_afresh, began_afresh && ends_afresh, names_a_table});
      ++line;
      line_begun = false;
      names_a_table = false;
      equals_on_line = 0;
      began_afresh = ends_afresh;
      continue;
    }
    const char c = text[i];
    const bool beyond_ascii = static_cast<unsigned char>(c) >= 0x80;
    const bool blank = c == ' ' || c == '\t';
    const bool first_on_line = !line_begun && !blank;
    if (first_on_line) line_begun = true;
    switch (in) {
      case In::Nothing:
        if (c == '#') {
          // Anything goes in a comment, up to the line's end.
          const std::size_t end = text.find('\n', i);
          i = (end == std::string_view::npos ? size : end) - 1;
          in = In::Comment;
        } else if (c == '"') {
          value_string = is_value();
          if (three(i, '"')) in = In::LongBasic, i += 2;
          else in = In::Basic;
        } else if (c == '\'') {
          value_string = is_value();
          if (three(i, '\'')) in = In::LongLiteral, i += 2;
          else in = In::Literal;
        } else if (c == '=') {
          ++equals_on_line;
        } else if ((c == 'T' || c == 't') && i + 1 < size && !is_digit(text[i + 1]) && date_ends_at(text, i)) {
          leave_out(kDateWithoutTime);
        } else if (date_then_one_digit(i)) {
          leave_out(kDateWithoutTime);
        } else if (beyond_ascii) {
          leave_out(kStrayCharacter);
        } else if (c == '[' || c == '{') {
          if (c == '[' && first_on_line && brackets.empty()) {
            names_a_table = true;
            if (!header_has_name(i)) leave_out(kHeaderWithoutName);
          }
          brackets += c;
        } else if (c == ']' || c == '}') {
          if (c == '}' && brackets.ends_with('[')) leave_out(kBraceInList);
          if (!brackets.empty()) brackets.pop_back();
        }
        if (!blank) last_outside = c;
        break;
      case In::Basic:
      case In::LongBasic:
        if (!value_string && date_then_one_digit(i)) leave_out(kDateWithoutTime);
        if (beyond_ascii && (in == In::LongBasic || !value_string)) leave_out(kStrayCharacter);
        if (c == '\\' && i + 1 < size && text[i + 1] != '\n') ++i;
        else if (c == '"' && in == In::Basic) in = In::Nothing;
        else if (c == '"' && three(i, '"')) in = In::Nothing, i += 2;
        break;
      case In::Literal:
        if (!value_string && date_then_one_digit(i)) leave_out(kDateWithoutTime);
        if (beyond_ascii && !value_string) leave_out(kStrayCharacter);
        if (c == '\'') in = In::Nothing;
        break;
      case In::LongLiteral:
        if (!value_string && date_then_one_digit(i)) leave_out(kDateWithoutTime);
        if (beyond_ascii) leave_out(kStrayCharacter);
        if (c == '\'' && three(i, '\'')) in = In::Nothing, i += 2;
        break;
      case In::Comment:
        break;
    }
  }
}

// The text with lines left out: each of their characters made a blank, so
// that every other line keeps its place.
class TextLeftOut {
 public:
  explicit TextLeftOut(std::string text) : text_(std::move(text)) {
    lines_.reserve(static_cast<std::size_t>(std::count(text_.begin(), text_.end(), '\n')) + 1);
    for (std::size_t begin = 0;;) {
      const std::size_t end = std::min(text_.find('\n', begin), text_.size());
      lines_.push_back({begin, end - begin});
      if (end == text_.size()) break;
      begin = end + 1;
    }
  }
  const std::string& text() const { return text_; }
  std::size_t line_count() const { return lines_.size(); }
  // The text from the start of a line (from 1) on.
  std::string_view from_line(std::size_t n) const { return std::string_view(text_).substr(lines_[n - 1].begin); }
  // The lines from `first` to `last` (from 1), without the last one's "\n".
  std::string_view lines(std::size_t first, std::size_t last) const {
    const std::size_t begin = lines_[first - 1].begin;
    return std::string_view(text_).substr(begin, lines_[last - 1].begin + lines_[last - 1].size - begin);
  }
  // The line (from 1) as it stands now.
  std::string_view line(std::size_t n) const {
    return std::string_view(text_).substr(lines_[n - 1].begin, lines_[n - 1].size);
  }
  bool is_blank(std::size_t n) const { return line(n).find_first_not_of(" \t") == std::string_view::npos; }
  void leave_out(std::size_t n) {
    std::fill_n(text_.begin() + static_cast<std::ptrdiff_t>(lines_[n - 1].begin), lines_[n - 1].size, ' ');
  }

 private:
  struct Span {
    std::size_t begin, size;
  };
  std::string text_;
  std::vector<Span> lines_;
};

// What the library read of the text, in one piece or in several: each piece
// read from its first line on, which its own line numbers count from.
struct Piece {
  std::size_t first_line;
  toml::table table;
};

// The line of the text a place in a piece stands on.
std::size_t line_in_text(const Piece& piece, const toml::source_position& where) {
  return piece.first_line - 1 + where.line;
}

// Reads the text tolerantly: each line that breaks it is reported and left
// out, and the rest is read again. The text ends with those lines blank.
class TolerantReading {
 public:
  TolerantReading(TextLeftOut& text, std::string_view name, std::vector<std::string>& warnings)
      : text_(text), name_(name), warnings_(warnings) {}

  std::vector<Piece> read() {
    leave_out_what_the_library_must_not_see();
    // Without tables, each setting is read alone: what breaks one cannot
    // reach another, and a line that breaks costs no new reading of the
    // settings above it.
    if (!scan_.names_a_table()) {
      std::vector<Piece> pieces = read_each_setting_alone();
      if (too_damaged()) return give_up();
      if (leave_out_settings_given_twice(pieces)) return pieces;
      // A dotted key ("a.b = 1") adds to a table that another line may add
      // to as well: that needs the whole text read at once.
    }
    // Otherwise each reading begins where the text begins afresh, as near
    // above the last line left out as can be: what breaks from there on
    // breaks in the whole text as well. Only a reading of the whole text
    // gives the settings, and finds what breaks only with the lines above.
    std::size_t from = 1;
    while (!too_damaged()) {
      toml::parse_result read = toml::parse(text_.from_line(from));
      if (read && from == 1) {
        std::vector<Piece> pieces;
        pieces.push_back({1, std::move(read).table()});
        return pieces;
      }
      if (read) {
        from = 1;
        continue;
      }
      std::size_t stopped = std::clamp<std::size_t>(from - 1 + read.error().source().begin.line, from,
                                                    text_.line_count());
      if (text_.is_blank(stopped)) stopped = line_that_left_open(stopped);
      if (stopped == 0) break;  // nothing left to leave out
      leave_out(stopped, read.error().description());
      ++bad_lines_;
      leave_out_what_the_library_must_not_see();
      from = fresh_start_at_or_above(stopped);
    }
    return give_up();
  }

 private:
  // Nothing stands on the line the library stopped at: a value was left open
  // up to the end, by the last line above that begins afresh with something
  // on it.
  std::size_t line_that_left_open(std::size_t stopped) const {
    for (std::size_t line = stopped; line >= 1; --line)
      if (scan_.lines[line - 1].begins_afresh && !text_.is_blank(line)) return line;
    for (std::size_t line = stopped; line >= 1; --line)
      if (!text_.is_blank(line)) return line;
    return 0;
  }

  // The nearest line at or above `line` where a reading can begin and
  // see what a reading of the whole text would: outside any string or
  // brackets, and either a table's name or in the same table as the text's
  // first line.
  std::size_t fresh_start_at_or_above(std::size_t line) const {
    while (line > 1 && !scan_.lines[line - 1].begins_afresh) --line;
    for (std::size_t above = line; above >= 1; --above)
      if (scan_.lines[above - 1].names_a_table) return above;
    return line;
  }

  bool too_damaged() const { return bad_lines_ > kMaxBadLines; }

  std::vector<Piece> give_up() {
    warnings_.push_back(std::string(name_) + ": too damaged to read; every setting takes its default");
    return {};
  }

  // A line that stands alone leaves what follows it as it was; any other
  // changes how the rest is seen.
  void leave_out(std::size_t line, std::string_view why) {
    warnings_.push_back(line_warning(name_, line, why, "the line is ignored"));
    text_.leave_out(line);
    LineScan::Line& seen = scan_.lines[line - 1];
    if (seen.stands_alone)
      seen.names_a_table = false;
    else
      scan_stale_ = true;
  }

  // Again before every reading, until none is left: a line left out can end
  // or open a string, and so bring other characters outside one.
  void leave_out_what_the_library_must_not_see() {
    while (scan_stale_) {
      scan_lines(text_.text(), scan_);
      scan_stale_ = false;
      for (const LineScan::Left& l : scan_.to_leave_out) leave_out(l.line, l.why);
    }
  }

  // Reads each setting on its own, from the line where it begins afresh to
  // the last line before the next does, leaving out each line that breaks.
  std::vector<Piece> read_each_setting_alone() {
    std::vector<Piece> pieces;
    const std::size_t lines = text_.line_count();
    pieces.reserve(lines);
    for (std::size_t first = 1; first <= lines && !too_damaged();) {
      std::size_t last = first;
      while (last < lines && !scan_.lines[last].begins_afresh) ++last;
      if (first == last && text_.is_blank(first)) {
        ++first;
        continue;
      }
      std::string_view setting = text_.lines(first, last);
      if (last < lines && setting.ends_with('\r')) setting.remove_suffix(1);  // the "\r\n" of DOS
      toml::parse_result read = toml::parse(setting);
      if (read) {
        pieces.push_back({first, std::move(read).table()});
        first = last + 1;
        continue;
      }
      std::size_t stopped = std::clamp<std::size_t>(first - 1 + read.error().source().begin.line, first, last);
      if (text_.is_blank(stopped)) stopped = line_that_left_open(stopped);
      leave_out(stopped, read.error().description());
      ++bad_lines_;
      // The lines from `first` on may now begin and end elsewhere.
      leave_out_what_the_library_must_not_see();
    }
    return pieces;
  }

  // The pieces of a list of settings as one table would have them: a
  // setting given again is left out where it is given again. False when a
  // piece holds a dotted key.
  bool leave_out_settings_given_twice(std::vector<Piece>& pieces) {
    for (const Piece& piece : pieces)
      for (const auto& [key, value] : piece.table)
        if (value.is_table() && !value.as_table()->is_inline()) return false;
    std::vector<std::string_view> keys;
    for (Piece& piece : pieces) {
      for (auto entry = piece.table.begin(); entry != piece.table.end();) {
        const std::string_view key = entry->first.str();
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
          keys.push_back(key);
          ++entry;
          continue;
        }
        leave_out(line_in_text(piece, entry->first.source().begin), std::string(key) + " is given twice");
        ++bad_lines_;
        entry = piece.table.erase(entry);
      }
    }
    return true;
  }

  TextLeftOut& text_;
  std::string_view name_;
  std::vector<std::string>& warnings_;
  LineScan scan_;
  bool scan_stale_ = true;
  int bad_lines_ = 0;
};

// The keys the window writes back at exit.
constexpr std::string_view kRemembered[] = {"window_width", "window_height", "fullscreen", "volume"};

bool is_remembered(std::string_view key) {
  return std::find(std::begin(kRemembered), std::end(kRemembered), key) != std::end(kRemembered);
}

// Where a column (from 1, counted in UTF-8 characters) begins in the line;
// past the line's end for a column beyond it.
std::size_t byte_of_column(std::string_view line, std::size_t column) {
  std::size_t characters = 1;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;  // the rest of a letter
    if (characters++ == column) return i;
  }
  return line.size() + (column >= characters ? column - characters : 0);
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
  const Piece* piece = nullptr;  // where the values come from

  void bad(const toml::node& n, std::string_view key, std::string_view wanted) {
    warnings.push_back(line_warning(name, line_in_text(*piece, n.source().begin),
                                    std::string(key) + " wants " + std::string(wanted), "the default is used"));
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
  TextLeftOut read(f.text);
  const std::vector<Piece> pieces = TolerantReading(read, name, f.warnings).read();
  Reader r{name, f.warnings};
  Settings& s = f.settings;
  for (const Piece& piece : pieces) {
   r.piece = &piece;
   for (const auto& [key, node] : piece.table) {
    const std::string_view k = key.str();
    if (const toml::source_region& where = node.source(); is_remembered(k) && where.begin.line == where.end.line) {
      // The library counts columns in characters; a string value may hold
      // letters of more than one byte.
      const std::size_t line_number = line_in_text(piece, where.begin);
      const std::string_view line = line_number >= 1 && line_number <= read.line_count() ? read.line(line_number) : "";
      const std::size_t from = byte_of_column(line, where.begin.column), to = byte_of_column(line, where.end.column);
      if (from <= to && to <= line.size()) f.rewritable.push_back({std::string(k), line_number, from, to});
    }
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
      f.warnings.push_back(
          line_warning(name, line_in_text(piece, key.source().begin), "unknown setting " + std::string(k), "it is ignored"));
    }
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
    f.unreadable = true;
    f.warnings.push_back(file.string() + (text.size() > kMaxSettingsBytes ? ": too large to be a settings file"
                                                                          : ": cannot be read") +
                         "; every setting takes its default, and the file is left as it is");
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
  std::sort(replaced.begin(), replaced.end(), [](const Replacement& a, const Replacement& b) { return a.from < b.from; });
  std::string out;
  std::size_t copied = 0;  // how much of the text is in `out`
  for (const Replacement& r : replaced) {
    if (r.from < copied) continue;  // each setting has a line of its own
    out.append(file.text, copied, r.from - copied).append(*r.by);
    copied = r.to;
  }
  out.append(file.text, copied);
  if (!file.exists || file.text.empty()) out = std::string(kNewFileHeader);
  if (!appended.empty()) {
    if (!out.empty() && out.back() != '\n') out += '\n';
    out += appended;
  }
  return out;
}

bool save_settings(const fs::path& file, const SettingsFile& loaded, const RememberedSettings& now,
                   std::string& error) {
  if (loaded.unreadable) return true;
  const std::string text = remember_settings(loaded, now);
  if (loaded.exists && text == loaded.text) return true;
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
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

fs::path default_screenshot_folder(const char* xdg_pictures_dir, const char* home) {
  if (xdg_pictures_dir && *xdg_pictures_dir == '/') return fs::path(xdg_pictures_dir) / "vorn";
  if (home && *home) return fs::path(home) / "Pictures" / "vorn";
  return {};
}

}  // namespace vorn
