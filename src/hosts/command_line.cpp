#include "hosts/command_line.hpp"

#include <CLI/CLI.hpp>

namespace vorn {

namespace {

#ifndef VORN_VERSION
#define VORN_VERSION "1.5"
#endif

constexpr const char* kUsage =
    "usage: vorn [--fullscreen | --window] [--scale fit|integer] [--volume 0-100] [--mute]\n"
    "            [--dir DIR] [--replay FILE]\n"
    "       vorn --help | --version\n";

constexpr const char* kHelp =
    "vorn: line up six equal symbols on the sliding lanes, as on the PC of old.\n"
    "\n"
    "usage: vorn [OPTION]...\n"
    "\n"
    "  --fullscreen          start in fullscreen\n"
    "  --window              start in a window\n"
    "  --scale fit|integer   fit: the largest 4:3 picture the window holds;\n"
    "                        integer: the largest whole multiple, for even pixels\n"
    "  --volume 0-100        the loudness (0 is silence)\n"
    "  --mute                no sound this time; the game's own sound switch stays\n"
    "  --dir DIR             play in the game directory DIR\n"
    "  --replay FILE         watch a recorded session (a .vrec file) in the window\n"
    "  --help                print this help and exit\n"
    "  --version             print the version and exit\n"
    "\n"
    "In the window: Pause or F3 pauses, F9 and F10 turn the volume down and up,\n"
    "F11 or Alt+Enter toggles fullscreen, F12 saves a screenshot; a gamepad\n"
    "plays too (Start pauses).\n"
    "\n"
    "Settings: $XDG_CONFIG_HOME/vorn/vorn.conf (~/.config/vorn/vorn.conf); the\n"
    "options above win over it for this run. Every session is recorded in\n"
    "$XDG_STATE_HOME/vorn (~/.local/state/vorn). See vorn(6).\n";

}  // namespace

ParsedCommandLine parse_command_line(const std::vector<std::string>& args) {
  ParsedCommandLine r;
  CommandLine& c = r.options;
  CLI::App app("vorn", "vorn");
  app.set_version_flag("--version", std::string("vorn ") + VORN_VERSION);
  app.set_help_flag("-h,--help");

  bool fullscreen = false, window = false;
  std::string scale;
  int volume = 0;
  std::string dir, replay;
  auto* full = app.add_flag("--fullscreen", fullscreen);
  auto* win = app.add_flag("--window", window);
  full->excludes(win);
  auto* scale_opt = app.add_option("--scale", scale)->check(CLI::IsMember({"fit", "integer"}).description(""));
  auto* volume_opt = app.add_option("--volume", volume)->check(CLI::Range(0, 100).description(""));
  app.add_flag("--mute", c.mute);
  auto* dir_opt = app.add_option("--dir", dir);
  auto* replay_opt = app.add_option("--replay", replay);

  std::vector<const char*> argv;
  argv.push_back("vorn");
  for (const std::string& a : args) argv.push_back(a.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForHelp&) {
    r.out = kHelp;
    r.exit_status = 0;
    return r;
  } catch (const CLI::CallForVersion& e) {
    r.out = std::string(e.what()) + "\n";
    r.exit_status = 0;
    return r;
  } catch (const CLI::ParseError& e) {
    r.err = std::string("vorn: ") + e.what() + "\n" + kUsage;
    r.exit_status = kUsageStatus;
    return r;
  }
  if (fullscreen) c.fullscreen = true;
  if (window) c.fullscreen = false;
  if (scale_opt->count()) c.scaling = scaling_named(scale);
  if (volume_opt->count()) c.volume = volume;
  if (dir_opt->count()) c.dir = dir;
  if (replay_opt->count()) c.replay = replay;
  return r;
}

Settings apply_command_line(Settings s, const CommandLine& c) {
  if (c.fullscreen) s.fullscreen = *c.fullscreen;
  if (c.scaling) s.scaling = *c.scaling;
  if (c.volume) s.volume = *c.volume;
  if (c.mute) s.volume = 0;
  return s;
}

}  // namespace vorn
