// The player's settings for the window and the program, kept in
// $XDG_CONFIG_HOME/vorn/vorn.conf as TOML's flat "name = value" lines, and
// below them a [keys] table of keys given another meaning. Only the language
// reaches the game, and a recording keeps it; the others shape the window,
// the sound's loudness, where files go, and which key gives the game which of
// its keys.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "texts/words.hpp"

namespace vorn {

// How the 4:3 picture fills the window: as large as it fits, or the largest
// whole multiple of 640 x 480, for perfectly even pixels.
enum class Scaling { Fit, Integer };

inline constexpr int kVolumeSteps = 10;  // F9 and F10 move by 100 / kVolumeSteps

// What a key of the [keys] table does in place of its own meaning: give the
// game one of its keys, or do one of the window's own things.
enum class WindowAction { None, Pause, Screenshot, VolumeDown, VolumeUp, Fullscreen };

struct KeyActionRow {
  std::string_view name;      // as the file writes it, in quotes
  std::string_view game_key = {};  // the key text the game reads, for a key of the game's
  WindowAction window = WindowAction::None;
  std::string_view help = {};  // one line
};

// Every action a key can be given, in the order the documents list them.
// Besides these, an action of one printable character ("s", "n", "P") types
// that character, as the letters the game reads are typed.
inline constexpr KeyActionRow kKeyActionRows[] = {
    {.name = "up", .game_key = std::string_view("\0H", 2), .help = "the lane above; the next box or line"},
    {.name = "down", .game_key = std::string_view("\0P", 2), .help = "the lane below; the next box or line"},
    {.name = "left", .game_key = std::string_view("\0K", 2), .help = "the menu's next box"},
    {.name = "right", .game_key = std::string_view("\0M", 2), .help = "the menu's next box"},
    {.name = "enter", .game_key = "\r", .help = "step the symbol, confirm"},
    {.name = "space", .game_key = " ", .help = "start what the menu's middle box shows"},
    {.name = "esc", .game_key = "\x1b", .help = "back to the menu"},
    {.name = "page up", .game_key = std::string_view("\0I", 2), .help = "the instructions' page before"},
    {.name = "page down", .game_key = std::string_view("\0Q", 2), .help = "the instructions' next page"},
    {.name = "backspace", .game_key = "\b", .help = "rub out a letter of a name"},
    {.name = "pause", .window = WindowAction::Pause, .help = "the window's pause (Pause, F3)"},
    {.name = "screenshot", .window = WindowAction::Screenshot, .help = "the window's screenshot (F12)"},
    {.name = "volume down", .window = WindowAction::VolumeDown, .help = "the window's volume down (F9)"},
    {.name = "volume up", .window = WindowAction::VolumeUp, .help = "the window's volume up (F10)"},
    {.name = "fullscreen", .window = WindowAction::Fullscreen, .help = "fullscreen on or off (F11, Alt+Enter)"},
};

// The names of the keys that type no character, as SDL names them, in
// small letters; a key that types one character is named by it ("w", "1",
// ";", "ò"). A test holds them against SDL's own names.
inline constexpr std::string_view kKeyNames[] = {
    "return", "escape", "backspace", "tab", "space", "delete", "insert", "home", "end", "pageup", "pagedown",
    "up", "down", "left", "right", "pause", "printscreen", "scrolllock", "capslock", "numlock", "application",
    "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12",
    "keypad 0", "keypad 1", "keypad 2", "keypad 3", "keypad 4", "keypad 5", "keypad 6", "keypad 7", "keypad 8",
    "keypad 9", "keypad .", "keypad /", "keypad *", "keypad -", "keypad +", "keypad enter",
    "left ctrl", "left shift", "left alt", "left gui", "right ctrl", "right shift", "right alt", "right gui",
};

// One key of the [keys] table with what it now does.
struct KeyMapping {
  std::string key;       // its name in small letters: "w", "space", "keypad 8"
  std::string action;    // the action's name, or the one character it types
  std::string game_key;  // the key text the game gets; empty for the window's own
  WindowAction window = WindowAction::None;
  std::size_t line = 0;  // where the file gives it
};

struct Settings {
  // The window's size in screen pixels; 0 lets the window choose from the display.
  int window_width = 0;
  int window_height = 0;
  bool fullscreen = false;
  Scaling scaling = Scaling::Fit;
  int volume = 100;  // 0 (silence) to 100
  bool pause_on_focus_loss = false;
  // Where F12 puts its pictures; empty for the player's pictures folder.
  std::filesystem::path screenshot_folder;
  // Whether the processor and sound questions are asked at start-up; when
  // not, the answers stored in the game directory are used.
  bool ask_at_start = true;
  // The language of the game's texts and the window's own words.
  Language language = Language::Italian;
  // Keys given another meaning; every other key keeps its own.
  std::vector<KeyMapping> keys;
};

inline constexpr std::string_view kScalingNames[] = {"fit", "integer"};  // in the order of Scaling

// What the window remembers at exit.
struct RememberedSettings {
  int window_width = 0;
  int window_height = 0;
  bool fullscreen = false;
  std::optional<int> volume;  // only when the player changed it
};

// Where a setting's value goes in Settings; its type says how it is read.
using SettingField = std::variant<int Settings::*, bool Settings::*, Scaling Settings::*, Language Settings::*,
                                  std::filesystem::path Settings::*>;
// Where the window's value of a setting it writes back comes from; one that
// may be missing is written only when the window has it.
using RememberedField = std::variant<std::monostate, int RememberedSettings::*, bool RememberedSettings::*,
                                     std::optional<int> RememberedSettings::*>;

// What a setting's type asks of its value, in the file and on the command line.
enum class SettingKind { WholeNumber, TrueOrFalse, Choice, Folder };

// One setting: everything the reader, the write-back, the command line, the
// page and the documents know of it. The table's check, below it, stops the
// build at a row that does not hold together.
struct SettingRow {
  std::string_view name;
  SettingField field;
  std::string_view default_value;  // as the file writes it
  std::string_view help;           // one line
  RememberedField remembered = {};  // the window writes it back at exit
  std::string_view flag = {};       // its command-line option, if it has one
  // A true/false setting's option for false, and what that option does; or,
  // for one whose option has none, why not.
  std::string_view off_flag = {}, off_help = {}, no_off_flag = {};
  int lowest = 0, highest = 0;  // a whole number's range
  std::span<const std::string_view> choices = {};
  bool on_the_page = false;  // the page keeps it too, under the same name
};

constexpr SettingKind setting_kind(const SettingField& field) {
  return std::visit(
      [](auto member) {
        using Type = std::remove_cvref_t<decltype(std::declval<Settings&>().*member)>;
        if constexpr (std::is_same_v<Type, int>) return SettingKind::WholeNumber;
        else if constexpr (std::is_same_v<Type, bool>) return SettingKind::TrueOrFalse;
        else if constexpr (std::is_enum_v<Type>) return SettingKind::Choice;
        else return SettingKind::Folder;
      },
      field);
}

// Every setting, in the order the documents list them. Its defaults are
// those of Settings; a test keeps them together.
inline constexpr SettingRow kSettingRows[] = {
    {.name = "window_width", .field = &Settings::window_width, .default_value = "0",
     .help = "the window's width in pixels; 0 lets vorn choose", .remembered = &RememberedSettings::window_width,
     .highest = 16384},
    {.name = "window_height", .field = &Settings::window_height, .default_value = "0",
     .help = "the window's height in pixels; 0 lets vorn choose", .remembered = &RememberedSettings::window_height,
     .highest = 16384},
    {.name = "fullscreen", .field = &Settings::fullscreen, .default_value = "false", .help = "start in fullscreen",
     .remembered = &RememberedSettings::fullscreen, .flag = "--fullscreen", .off_flag = "--window",
     .off_help = "start in a window"},
    {.name = "scale", .field = &Settings::scaling, .default_value = "\"fit\"",
     .help = "fit: the largest 4:3 picture; integer: whole multiples, for even pixels", .flag = "--scale",
     .choices = kScalingNames, .on_the_page = true},
    {.name = "volume", .field = &Settings::volume, .default_value = "100",
     .help = "the loudness, 0 (silence) to 100; F9 and F10 in the window", .remembered = &RememberedSettings::volume,
     .flag = "--volume", .highest = 100, .on_the_page = true},
    {.name = "pause_on_focus_loss", .field = &Settings::pause_on_focus_loss, .default_value = "false",
     .help = "pause while the window is in the background"},
    {.name = "screenshot_folder", .field = &Settings::screenshot_folder, .default_value = "\"\"",
     .help = "where F12 puts its pictures; empty: ~/Pictures/vorn"},
    {.name = "ask_processor_and_sound", .field = &Settings::ask_at_start, .default_value = "true",
     .help = "false: use the answers in proce.tip and sound.cop without asking", .on_the_page = true},
    {.name = "language", .field = &Settings::language, .default_value = "\"it\"",
     .help = "the game's texts: it (Italian, the original) or en (English)", .flag = "--language",
     .choices = texts_table::kLanguageCodes},
};

// Whether a table of settings holds together: each fault stops the build at
// the line that names it. A true/false option without its option for false
// would take a word after it that nobody types.
consteval bool setting_rows_hold(std::span<const SettingRow> rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const SettingRow& row = rows[i];
    const SettingKind kind = setting_kind(row.field);
    if (row.name.empty() || row.help.empty()) throw "a setting needs its name and its help";
    for (std::size_t j = 0; j < i; ++j) {
      if (rows[j].name == row.name) throw "two settings of one name";
      for (std::string_view a : {row.flag, row.off_flag})
        for (std::string_view b : {rows[j].flag, rows[j].off_flag})
          if (!a.empty() && a == b) throw "two settings of one option";
    }
    for (std::string_view f : {row.flag, row.off_flag})
      if (!f.empty() && (f.size() < 3 || !f.starts_with("--"))) throw "an option is written --name";
    if (kind == SettingKind::TrueOrFalse && !row.flag.empty() && row.off_flag.empty() && row.no_off_flag.empty())
      throw "a true/false setting with an option needs its option for false, or says why it has none";
    if (!row.off_flag.empty() && !row.no_off_flag.empty()) throw "an option for false, and why there is none";
    if ((!row.off_flag.empty() || !row.no_off_flag.empty()) && (kind != SettingKind::TrueOrFalse || row.flag.empty()))
      throw "only a true/false setting's option has an option for false";
    if (row.off_flag.empty() != row.off_help.empty()) throw "an option for false needs its help, and only it";
    const std::string_view d = row.default_value;
    const bool quoted = d.size() >= 2 && d.front() == '"' && d.back() == '"';
    if ((kind == SettingKind::WholeNumber) != (row.lowest < row.highest))
      throw "a whole number has a range, and only a whole number";
    if ((kind == SettingKind::Choice) != !row.choices.empty()) throw "a choice has its words, and only a choice";
    switch (kind) {
      case SettingKind::WholeNumber: {
        long value = 0;
        for (char c : d) {
          if (c < '0' || c > '9') throw "a whole number's default is written in digits";
          value = value * 10 + (c - '0');
        }
        if (d.empty() || value < row.lowest || value > row.highest) throw "a whole number's default is in its range";
        break;
      }
      case SettingKind::TrueOrFalse:
        if (d != "true" && d != "false") throw "a true/false setting's default is true or false";
        break;
      case SettingKind::Choice: {
        bool found = false;
        for (std::string_view c : row.choices) found = found || (quoted && d.substr(1, d.size() - 2) == c);
        if (!found) throw "a choice's default is one of its words, in quotes";
        break;
      }
      case SettingKind::Folder:
        if (!quoted) throw "a folder's default is in quotes";
        if (row.on_the_page) throw "the page has no folders";
        break;
    }
    const bool remembered_fits = std::visit(
        [](auto kept, auto field) {
          if constexpr (std::is_same_v<decltype(kept), std::monostate>) {
            return true;
          } else {
            using Kept = std::remove_cvref_t<decltype(std::declval<RememberedSettings&>().*kept)>;
            using Type = std::remove_cvref_t<decltype(std::declval<Settings&>().*field)>;
            return std::is_same_v<Kept, Type> || std::is_same_v<Kept, std::optional<Type>>;
          }
        },
        row.remembered, row.field);
    if (!remembered_fits) throw "what the window remembers of a setting is of the setting's type";
  }
  return true;
}
static_assert(setting_rows_hold(kSettingRows));

const SettingRow* setting_named(std::string_view name);
// The setting's value in `s` as the file writes it.
std::string setting_text(const SettingRow& row, const Settings& s);
// The one reading of a setting's value, for the file and the command line
// alike: puts the value `word` gives (a number's digits, true or false, a
// choice's word, a folder's name, without the file's quotes) into `s`; false,
// leaving `s` as it was, when it is not one the setting takes.
bool read_setting(const SettingRow& row, std::string_view word, Settings& s);
// What a setting takes, for messages: "a whole number from 0 to 100", ...
std::string setting_wants(const SettingRow& row);

// Every setting with its default and its help, as a settings file; the
// README and the manual show it.
std::string example_settings_file();
// The settings the page keeps too, as the page reads them: a JSON array of
// each one's name, default and what it takes.
std::string page_settings_json();

// Every action a key can be given, each with its help, one a line; the
// README and the manual show it.
std::string key_actions_text();

// A key's name as the file and SDL write it, in the form the map holds:
// "Keypad 8" is "keypad 8".
std::string folded_key_name(std::string_view name);
// Whether a key has that name (any case).
bool is_key_name(std::string_view name);
// What a key of that name (as SDL gives it, any case) now does, or null when
// it keeps its own meaning.
const KeyMapping* mapped_key(const std::vector<KeyMapping>& keys, std::string_view name);
// The mapping an action's name gives, without its key and line; nothing when
// no action has that name.
std::optional<KeyMapping> key_action_named(std::string_view action);

// Where a value of the file stands: its line (from 1) and the bytes of that
// line it covers, [from, to).
struct ValuePlace {
  std::string key;
  std::size_t line = 0;
  std::size_t from = 0, to = 0;
};

// A settings file read: the settings (defaults where the file said nothing
// usable), one warning per line that could not be used, and the text as it was.
struct SettingsFile {
  Settings settings;
  std::vector<std::string> warnings;
  std::string text;
  bool exists = false;
  // It exists but could not be read whole (too large, or a read failed): it
  // is never written over, so that nothing of it is lost.
  bool unreadable = false;
  // The values the window remembers that stand on one line of `text`, there
  // to be replaced.
  std::vector<ValuePlace> rewritable;
  // The line (from 1) of the first table's name, or 0: the settings the file
  // lacks are written above it, where they still count as settings.
  std::size_t first_table_line = 0;
  // The settings the file gave a usable value, each with its line.
  struct Given {
    std::string_view name;
    std::size_t line;
  };
  std::vector<Given> given;
};

// Reads settings from the text of a file; `name` is how the warnings name it.
SettingsFile parse_settings(std::string_view text, std::string_view name);
// Reads the file; a missing file gives the defaults without a warning.
// Anything but a regular file (a FIFO, a device, a folder) gives a warning
// and the defaults at once, without waiting on it.
SettingsFile load_settings(const std::filesystem::path& file);

// The text with the remembered values put in: each on the line that holds it,
// keeping everything else (comments, the player's other settings, lines that
// could not be read) as it was; keys the file lacks are added at its end,
// or above its first table.
std::string remember_settings(const SettingsFile& file, const RememberedSettings& now);
// Writes the remembered values into the file as it is at that moment (read
// again, so that the player's edits made meanwhile stay), when they differ
// from it, through a temporary file so that a crash leaves the old one whole.
// A file that was not readable when `loaded` was read is left as it is.
// False with a message in `error` when it could not be written.
bool save_settings(const std::filesystem::path& file, const SettingsFile& loaded, const RememberedSettings& now,
                   std::string& error);

// $XDG_CONFIG_HOME/vorn/vorn.conf, or ~/.config/vorn/vorn.conf; empty when
// neither variable gives a place.
std::filesystem::path settings_path(const char* xdg_config_home, const char* home);
// $XDG_PICTURES_DIR/vorn; else the pictures folder of the desktop's
// user-dirs.dirs, /vorn; else ~/Pictures/vorn; empty when nothing gives a place.
std::filesystem::path default_screenshot_folder(const char* xdg_pictures_dir, const char* xdg_config_home,
                                                const char* home);
// Where F12's pictures and the theatre's clips go: the setting's folder, or
// else the default one that this process's environment gives.
std::filesystem::path screenshot_folder_of(const Settings& s);

std::string_view scaling_name(Scaling s);

}  // namespace vorn
