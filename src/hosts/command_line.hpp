// The vorn program's command line. Every option is the window's or the
// program's; none changes the game.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/settings.hpp"

namespace vorn {

inline constexpr int kUsageStatus = 2;

struct CommandLine {
  // The settings given on the command line: their values in `values`, their
  // names in `given`.
  Settings values;
  std::vector<std::string_view> given;
  // The settings an option that is no setting's own gives a value for this
  // run, over the setting's option: --mute, the volume 0.
  struct ForThisRun {
    std::string_view setting, value, flag;
  };
  std::vector<ForThisRun> for_this_run;
  bool mute = false;
  bool show_settings = false;
  std::optional<std::filesystem::path> dir;
  std::optional<std::filesystem::path> replay;

  bool gives(std::string_view setting) const;
};

// What parsing gave: the options, or the text to print and the status to
// end with (--help and --version: on stdout, 0; a mistake: on stderr, 2).
struct ParsedCommandLine {
  CommandLine options;
  std::optional<int> exit_status;
  std::string out, err;
};

ParsedCommandLine parse_command_line(const std::vector<std::string>& args);

// The synopsis of the usage, as --help's mistakes and the README show it:
// "vorn [--fullscreen | --window] ...", one line each.
std::string synopsis();
// The same as the manual's SYNOPSIS writes it, in scdoc.
std::string manual_synopsis();
// The headings of the manual's OPTIONS, in scdoc, one per option (a
// setting's options for true and false share one), in the synopsis's order.
std::vector<std::string> manual_option_headings();

// The settings for this run: the file's, with what the command line says over them.
Settings apply_command_line(Settings s, const CommandLine& c);

// What `vorn --settings` prints: the settings file's place, then each
// setting in force with where it came from (the default, the file and its
// line, or the command line), as `git config --list --show-origin` does.
std::string settings_report(const std::filesystem::path& file, const SettingsFile& loaded, const CommandLine& c,
                            const Settings& in_force);

}  // namespace vorn
