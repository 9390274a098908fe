// The vorn program's command line. Every option is the window's or the
// program's; none changes the game.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hosts/settings.hpp"

namespace vorn {

inline constexpr int kUsageStatus = 2;

struct CommandLine {
  std::optional<bool> fullscreen;
  std::optional<Scaling> scaling;
  std::optional<int> volume;
  bool mute = false;
  std::optional<std::filesystem::path> dir;
  std::optional<std::filesystem::path> replay;
};

// What parsing gave: the options, or the text to print and the status to
// end with (--help and --version: on stdout, 0; a mistake: on stderr, 2).
struct ParsedCommandLine {
  CommandLine options;
  std::optional<int> exit_status;
  std::string out, err;
};

ParsedCommandLine parse_command_line(const std::vector<std::string>& args);

// The settings for this run: the file's, with what the command line says over them.
Settings apply_command_line(Settings s, const CommandLine& c);

}  // namespace vorn
