// The player's settings for the window and the program, kept in
// $XDG_CONFIG_HOME/vorn/vorn.conf (TOML). None of them reaches the game: they
// shape the window, the sound's loudness and where files go.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// How the 4:3 picture fills the window: as large as it fits, or the largest
// whole multiple of 640 x 480, for perfectly even pixels.
enum class Scaling { Fit, Integer };

inline constexpr int kVolumeSteps = 10;  // F9 and F10 move by 100 / kVolumeSteps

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
};

// What the window remembers at exit.
struct RememberedSettings {
  int window_width = 0;
  int window_height = 0;
  bool fullscreen = false;
  std::optional<int> volume;  // only when the player changed it
};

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
};

// Reads settings from the text of a file; `name` is how the warnings name it.
SettingsFile parse_settings(std::string_view text, std::string_view name);
// Reads the file; a missing file gives the defaults without a warning.
SettingsFile load_settings(const std::filesystem::path& file);

// The text with the remembered values put in: each on the line that holds it,
// keeping everything else (comments, the player's other settings, lines that
// could not be read) as it was; keys the file lacks are added at its end.
std::string remember_settings(const SettingsFile& file, const RememberedSettings& now);
// Writes the remembered values into the file when they differ from it, through
// a temporary file so that a crash leaves the old one whole. False with a
// message in `error` when it could not be written.
bool save_settings(const std::filesystem::path& file, const SettingsFile& loaded, const RememberedSettings& now,
                   std::string& error);

// $XDG_CONFIG_HOME/vorn/vorn.conf, or ~/.config/vorn/vorn.conf; empty when
// neither variable gives a place.
std::filesystem::path settings_path(const char* xdg_config_home, const char* home);
// $XDG_PICTURES_DIR/vorn, or ~/Pictures/vorn; empty when neither gives a place.
std::filesystem::path default_screenshot_folder(const char* xdg_pictures_dir, const char* home);

std::string_view scaling_name(Scaling s);
std::optional<Scaling> scaling_named(std::string_view name);

}  // namespace vorn
