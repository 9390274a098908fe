/*
 * Turns the program's arguments into a CommandLine, lays those settings over ones already loaded,
 * and writes the usage, help and settings texts. The parser, usage and help walk kSettingRows and
 * skip rows without a flag, so a row added there with one reaches all three. The remaining options
 * stand in two tables here for the texts and are registered by hand in parse_command_line, so a
 * new one needs both places. Values found by the parser go through read_setting, then
 * apply_command_line merges them.
 */
#include "hosts/command_line.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace vorn {

namespace {

#ifndef VORN_VERSION
#define VORN_VERSION "1.5"
#endif

// The options that are no setting.
struct ProgramOption {
  // An empty argument marks a plain switch; usage and help then print the flag alone.
  std::string_view flag, argument, help;
};
constexpr ProgramOption kProgramOptions[] = {
    {"--mute", "", "no sound this time; the game's own sound switch stays"},
    {"--dir", "DIR", "play in the game directory DIR"},
    {"--replay", "FILE", "watch a recorded session (a .vrec file, a link to one, or last for the newest) in the window"},
};
// Kept apart because usage gives these a line of their own, joined by bars as alternatives.
constexpr ProgramOption kEndingOptions[] = {
    {"--settings", "", "print each setting in force, where it comes from, and exit"},
    {"--help", "", "print this help and exit"},
    {"--version", "", "print the version and exit"},
};

// What follows a setting's option on the command line: "0-100", "fit|integer".
std::string argument_of(const SettingRow& row) {
  // Choices are tested before the field's type, so a row that has them shows its words whatever it
  // stores.
  if (!row.choices.empty()) {
    std::string names;
    for (std::string_view c : row.choices) names += (names.empty() ? "" : "|") + std::string(c);
    return names;
  }
  if (std::holds_alternative<int Settings::*>(row.field))
    return std::to_string(row.lowest) + "-" + std::to_string(row.highest);
  if (std::holds_alternative<std::filesystem::path Settings::*>(row.field)) return "DIR";
  // Any other kind of field has no argument to show, and the callers then add no blank after the
  // flag.
  return "";
}

std::string usage() {
  std::string options;
  for (const SettingRow& row : kSettingRows) {
    if (row.flag.empty()) continue;
    std::string one(row.flag);
    // A setting with an off switch shows both flags and no argument, since the flag chosen is the
    // value.
    if (!row.off_flag.empty()) one += " | " + std::string(row.off_flag);
    else if (const std::string a = argument_of(row); !a.empty()) one += " " + a;
    options += " [" + one + "]";
  }
  for (const ProgramOption& o : kProgramOptions)
    options += " [" + std::string(o.flag) + (o.argument.empty() ? "" : " " + std::string(o.argument)) + "]";
  // Broken before the first option that would pass the 90th column.
  std::string text = "usage: vorn";
  std::size_t column = text.size();
  // Starts at 1 to pass the leading blank. Searching for " [" rather than a blank keeps an option
  // and its argument, as in "[--dir DIR]", on one line.
  for (std::size_t at = 1; at < options.size();) {
    const std::size_t end = std::min(options.find(" [", at), options.size());
    const std::string_view one = std::string_view(options).substr(at, end - at);
    // The 1 is the blank before the option: at column 80 nine characters just fit (90), while ten
    // would make 91 and go to the next line.
    if (column + 1 + one.size() > 90) {
      text += "\n           ";
      // The new line's indent is as wide as "usage: vorn", 11 columns, so the count restarts
      // there.
      column = 11;
    }
    text.append(" ").append(one);
    column += 1 + one.size();
    at = end + 1;
  }
  text += "\n       vorn";
  for (std::size_t i = 0; i < std::size(kEndingOptions); ++i)
    text += (i == 0 ? " " : " | ") + std::string(kEndingOptions[i].flag);
  return text + "\n";
}

std::string help_line(std::string_view option, std::string_view help) {
  std::string line = "  " + std::string(option);
  // Help starts at column 24, or two blanks after a longer option: "  --mute" grows from 8 to 24,
  // a line of 23 becomes 25.
  line.resize(std::max<std::size_t>(line.size() + 2, 24), ' ');
  return line + std::string(help) + "\n";
}

std::string help() {
  std::string text =
      "vorn: line up six equal symbols on the sliding lanes, as on the PC of old.\n"
      "\n"
      "usage: vorn [OPTION]...\n"
      "\n";
  for (const SettingRow& row : kSettingRows) {
    if (row.flag.empty()) continue;
    const std::string a = row.off_flag.empty() ? argument_of(row) : "";
    text += help_line(std::string(row.flag) + (a.empty() ? "" : " " + a), row.help);
    if (!row.off_flag.empty()) text += help_line(row.off_flag, row.off_help);
  }
  for (const auto& options : {std::span<const ProgramOption>(kProgramOptions), std::span<const ProgramOption>(kEndingOptions)})
    for (const ProgramOption& o : options)
      text += help_line(std::string(o.flag) + (o.argument.empty() ? "" : " " + std::string(o.argument)), o.help);
  return text +
         "\n"
         "In the window: Pause or F3 pauses, F9 and F10 turn the volume down and up,\n"
         "F11 or Alt+Enter toggles fullscreen, F12 saves a screenshot; a gamepad\n"
         "plays too (Start pauses). The settings file's [keys] table gives keys\n"
         "other meanings (w = \"up\", p = \"pause\").\n"
         "\n"
         "Settings: $XDG_CONFIG_HOME/vorn/vorn.conf (~/.config/vorn/vorn.conf); the\n"
         "options above win over it for this run. Every session is recorded in\n"
         "$XDG_STATE_HOME/vorn (~/.local/state/vorn). See vorn(6).\n";
}

}  // namespace

bool CommandLine::gives(std::string_view setting) const {
  // Looks for the name, not for a changed value, so a setting given with its default value still
  // counts as given.
  return std::find(given.begin(), given.end(), setting) != given.end();
}

ParsedCommandLine parse_command_line(const std::vector<std::string>& args) {
  ParsedCommandLine r;
  CommandLine& c = r.options;
  CLI::App app("vorn", "vorn");
  app.set_version_flag("--version", std::string("vorn ") + VORN_VERSION);
  app.set_help_flag("-h,--help");

  // Each setting's option gives its value as the file would write it, to be
  // read as the file's is.
  struct Given {
    const SettingRow* row = nullptr;
    CLI::Option* option = nullptr;
    CLI::Option* off = nullptr;
    std::string value;
    bool on = false, off_given = false;
  };
  std::vector<Given> given;
  // CLI11 keeps references to on, off_given and value until parsing ends. Room for one entry per
  // row means emplace_back never moves them; without it those references would dangle.
  given.reserve(std::size(kSettingRows));
  for (const SettingRow& row : kSettingRows) {
    if (row.flag.empty()) continue;
    Given& g = given.emplace_back();
    g.row = &row;
    const std::string flag(row.flag);
    if (!row.off_flag.empty()) {
      g.option = app.add_flag(flag, g.on);
      g.off = app.add_flag(std::string(row.off_flag), g.off_given);
      // Giving both switches is a parse error, so the loop after parsing need not choose between
      // them.
      g.option->excludes(g.off);
    } else if (!row.choices.empty()) {
      std::vector<std::string> choices(row.choices.begin(), row.choices.end());
      g.option = app.add_option(flag, g.value)->check(CLI::IsMember(choices).description(""));
    } else if (std::holds_alternative<int Settings::*>(row.field)) {
      // Both ends of the range are allowed. The value stays text here, since read_setting does the
      // conversion.
      g.option = app.add_option(flag, g.value)->check(CLI::Range(row.lowest, row.highest).description(""));
    } else {
      g.option = app.add_option(flag, g.value);
    }
  }
  app.add_flag("--mute", c.mute);
  app.add_flag("--settings", c.show_settings);
  std::string dir, replay;
  auto* dir_opt = app.add_option("--dir", dir);
  auto* replay_opt = app.add_option("--replay", replay);

  std::vector<const char*> argv;
  // CLI11 takes the first entry for the program's name and skips it, and args does not contain
  // one.
  argv.push_back("vorn");
  for (const std::string& a : args) argv.push_back(a.c_str());
  try {
    // The help and version exceptions derive from ParseError, so their handlers must come first,
    // or both requests would end as usage mistakes.
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForHelp&) {
    r.out = help();
    r.exit_status = 0;
    return r;
  } catch (const CLI::CallForVersion& e) {
    r.out = std::string(e.what()) + "\n";
    r.exit_status = 0;
    return r;
  } catch (const CLI::ParseError& e) {
    r.err = std::string("vorn: ") + e.what() + "\n" + usage();
    r.exit_status = kUsageStatus;
    return r;
  }
  for (Given& g : given) {
    if (g.off) {
      // Neither switch was set: the name stays out of given, and the setting loaded from elsewhere
      // survives the merge.
      if (!g.on && !g.off_given) continue;
      g.value = g.on ? "true" : "false";
    } else if (!g.option->count()) {
      continue;
    } else if (!g.row->choices.empty() || std::holds_alternative<std::filesystem::path Settings::*>(g.row->field)) {
      // A word on the command line is the string the file would quote.
      std::string quoted = "\"";
      for (char ch : g.value) {
        // Quotes and backslashes get a backslash, so a"b is handed on as "a\"b" and the quote does
        // not end the string early.
        if (ch == '"' || ch == '\\') quoted += '\\';
        quoted += ch;
      }
      g.value = quoted + "\"";
    }
    // read_setting has the last word: a value that passed CLI11 but fails here also ends with the
    // usage text and kUsageStatus.
    if (!read_setting(*g.row, g.value, c.values)) {
      r.err = "vorn: " + std::string(g.row->flag) + ": " + setting_wants(*g.row) + " wanted\n" + usage();
      r.exit_status = kUsageStatus;
      return r;
    }
    // Added only after a successful read, so a name in given means that values holds its value.
    c.given.push_back(g.row->name);
  }
  if (dir_opt->count()) c.dir = dir;
  if (replay_opt->count()) c.replay = replay;
  return r;
}

Settings apply_command_line(Settings s, const CommandLine& c) {
  for (const SettingRow& row : kSettingRows)
    if (c.gives(row.name)) std::visit([&](auto member) { s.*member = c.values.*member; }, row.field);
  // Must follow the merge: with a volume of 70 given beside --mute, the result is still 0.
  if (c.mute) s.volume = 0;
  return s;
}

std::string settings_report(const std::filesystem::path& file, const SettingsFile& loaded, const CommandLine& c,
                            const Settings& in_force) {
  std::string text = "settings file: ";
  if (file.empty())
    text += "none (neither XDG_CONFIG_HOME nor HOME says where)\n";
  else
    text += file.string() + (loaded.exists ? "" : " (not there: the window writes it at its first exit)") + "\n";
  for (const SettingRow& row : kSettingRows) {
    std::string origin = "default";
    // Tested first because --mute also overrides a volume given on the command line.
    if (row.name == "volume" && c.mute) {
      origin = "command line (--mute)";
    } else if (c.gives(row.name)) {
      origin = "command line";
    } else {
      for (const SettingsFile::Given& g : loaded.given)
        if (g.name == row.name) origin = "file:" + file.string() + ":" + std::to_string(g.line);
    }
    text += origin + "\t" + std::string(row.name) + " = " + setting_text(row, in_force) + "\n";
  }
  // Only the keys the file gives another meaning: every other keeps its own.
  const auto quoted = [](std::string_view word) {
    std::string q = "\"";
    for (char ch : word) {
      if (ch == '"' || ch == '\\') q += '\\';
      q += ch;
    }
    return q + "\"";
  };
  for (const KeyMapping& k : in_force.keys) {
    // Keys made only of these characters print bare, as w does; one with a capital, such as F3, is
    // quoted.
    const bool bare = std::all_of(k.key.begin(), k.key.end(), [](char ch) {
      return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-';
    });
    text += "file:" + file.string() + ":" + std::to_string(k.line) + "\t[keys] " + (bare ? k.key : quoted(k.key)) +
            " = " + quoted(k.action) + "\n";
  }
  return text;
}

}  // namespace vorn
