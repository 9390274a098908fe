/*
 * Turns the program's arguments into a CommandLine, lays that over the settings, and writes the
 * texts that describe the options: usage, help, the manual's synopsis and headings, and the report
 * of where each setting comes from. The setting rows and the two option tables feed these texts,
 * so they agree in names and order. Parsing keeps the values given apart from the file's;
 * apply_command_line merges them afterwards, and settings_report describes the merged result.
 */
#include "hosts/command_line.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace vorn {

namespace {

#ifndef VORN_VERSION
// Stands in only when the build defines no version itself.
#define VORN_VERSION "1.5"
#endif

// The options that are no setting. One may give a setting a value for this
// run, over the setting's own option: --mute gives the volume 0, and the
// volume the player changes in the window is still remembered.
struct ProgramOption {
  std::string_view flag, argument = {}, help = {};
  std::string_view manual_argument = {};  // as the manual writes it, when not _ARGUMENT_
  // `setting` is a setting row's name, not its flag; left empty, the option changes no setting.
  std::string_view setting = {}, value = {};
};
// An entry here reaches the synopsis, the help and the manual, but not the parser:
// parse_command_line registers each flag by hand. It also asks CLI11 for the count of an entry
// that has a setting, and CLI11 throws for a flag it doesn't know.
constexpr ProgramOption kProgramOptions[] = {
    {.flag = "--mute", .help = "no sound this time; the game's own sound switch stays", .setting = "volume", .value = "0"},
    {.flag = "--dir", .argument = "DIR", .help = "play in the game directory DIR"},
    {.flag = "--replay", .argument = "FILE",
     .help = "watch a recorded session (a .vrec file, a link to one, or last for the newest) in the window",
     .manual_argument = "_FILE_|_LINK_|*last*"},
};
// Kept apart because the synopsis gives them a line of their own, as alternatives to one another.
constexpr ProgramOption kEndingOptions[] = {
    {.flag = "--settings", .help = "print each setting in force, where it comes from, and exit"},
    {.flag = "--help", .help = "print this help and exit"},
    {.flag = "--version", .help = "print the version and exit"},
};

// What follows a setting's option on the command line: "0-100", "fit|integer".
std::string argument_of(const SettingRow& row) {
  switch (setting_kind(row.field)) {
    case SettingKind::Choice: {
      std::string names;
      for (std::string_view c : row.choices) names += (names.empty() ? "" : "|") + std::string(c);
      return names;
    }
    case SettingKind::WholeNumber: return std::to_string(row.lowest) + "-" + std::to_string(row.highest);
    case SettingKind::Folder: return "DIR";
    case SettingKind::TrueOrFalse: return "";
  }
  return "";
}

// One bracket of the synopsis: its options (two for a setting's on and off)
// and what follows them, plainly and as the manual writes it.
struct SynopsisItem {
  // Must hold at least one flag: synopsis_lines reads the first without asking.
  std::vector<std::string_view> flags;
  std::string argument, manual_argument;
};

// Underlines a placeholder for scdoc. Only a word wholly in capitals is one: DIR becomes _DIR_,
// while "0-100" and "fit|integer" stay as they are, being typed literally or already spelled out.
std::string manual_form(std::string_view argument) {
  if (argument.empty() || argument.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string_view::npos)
    return std::string(argument);
  return "_" + std::string(argument) + "_";
}

// The setting rows come first, then the program's options; the synopsis and the manual's headings
// both take their order from here. The ending options are left to the callers to add.
std::vector<SynopsisItem> synopsis_items() {
  std::vector<SynopsisItem> items;
  for (const SettingRow& row : kSettingRows) {
    if (row.flag.empty()) continue;
    // The reference holds for this round only: the next emplace_back may move the items.
    SynopsisItem& item = items.emplace_back();
    item.flags.push_back(row.flag);
    if (!row.off_flag.empty()) item.flags.push_back(row.off_flag);
    item.argument = argument_of(row);
    item.manual_argument = manual_form(item.argument);
  }
  for (const ProgramOption& o : kProgramOptions)
    items.push_back({{o.flag}, std::string(o.argument),
                     o.manual_argument.empty() ? manual_form(o.argument) : std::string(o.manual_argument)});
  return items;
}

// The synopsis's lines, each a list of its items; the first line is broken
// before the first item that would pass the 90th column of "usage: vorn ...".
std::vector<std::vector<SynopsisItem>> synopsis_lines() {
  // Begins with one empty line, so that lines.back() is there from the start.
  std::vector<std::vector<SynopsisItem>> lines(1);
  std::size_t column = std::string_view("usage: vorn").size();
  for (SynopsisItem& item : synopsis_items()) {
    std::string one(item.flags[0]);
    for (std::size_t i = 1; i < item.flags.size(); ++i) one += " | " + std::string(item.flags[i]);
    if (!item.argument.empty()) one += " " + item.argument;
    const std::size_t width = 1 + one.size() + 2;  // a blank and the brackets
    // At column 80, "[--dir DIR]" takes 12 with its blank and would reach 92, so it opens a new
    // line. The test for an empty line keeps an item too wide for any line from leaving a blank
    // one before it.
    if (column + width > 90 && !lines.back().empty()) {
      lines.emplace_back();
      // A continued line is indented as far as "usage: vorn" is wide: 7 blanks from usage() and 4
      // from plain_synopsis(). The three must change together.
      column = 11;
    }
    lines.back().push_back(std::move(item));
    column += width;
  }
  return lines;
}

// The same item reads "[--dir DIR]" plainly and "[*--dir* _DIR_]" in the manual, where asterisks
// make bold.
std::string bracketed(const SynopsisItem& item, bool manual) {
  std::string text = "[";
  for (std::size_t i = 0; i < item.flags.size(); ++i)
    text += (i == 0 ? "" : " | ") + (manual ? "*" + std::string(item.flags[i]) + "*" : std::string(item.flags[i]));
  const std::string& argument = manual ? item.manual_argument : item.argument;
  return text + (argument.empty() ? "" : " " + argument) + "]";
}

// Begins with a blank, as callers append it straight to the program's name.
std::string ending_options(bool manual) {
  std::string text;
  for (std::size_t i = 0; i < std::size(kEndingOptions); ++i) {
    const std::string flag(kEndingOptions[i].flag);
    text += (i == 0 ? " " : " | ") + (manual ? "*" + flag + "*" : flag);
  }
  return text;
}

// The synopsis as the command line and the README show it, one line each.
std::vector<std::string> plain_synopsis() {
  std::vector<std::string> lines;
  for (const std::vector<SynopsisItem>& items : synopsis_lines()) {
    std::string line = lines.empty() ? "vorn" : "    ";
    for (const SynopsisItem& item : items) line += " " + bracketed(item, false);
    lines.push_back(line);
  }
  lines.push_back("vorn" + ending_options(false));
  return lines;
}

std::string usage() {
  std::string text;
  for (const std::string& line : plain_synopsis()) text += (text.empty() ? "usage: " : "       ") + line + "\n";
  return text;
}

std::string help_line(std::string_view option, std::string_view help) {
  std::string line = "  " + std::string(option);
  // Help texts line up at column 24. An option too long for that keeps two blanks before its help:
  // a line of 30 characters is padded to 32.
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
    // A setting with an off flag takes no word, so it shows no argument and gets a second line for
    // that flag.
    const std::string a = row.off_flag.empty() ? argument_of(row) : "";
    text += help_line(std::string(row.flag) + (a.empty() ? "" : " " + a), row.help);
    if (!row.off_flag.empty()) text += help_line(row.off_flag, row.off_help);
  }
  // The two tables differ in length and so in type; as spans they can share one loop.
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

std::string synopsis() {
  std::string text;
  for (const std::string& line : plain_synopsis()) text += line + "\n";
  return text;
}

std::string manual_synopsis() {
  // A line of scdoc that begins with "[" would begin a table.
  std::string text;
  for (const std::vector<SynopsisItem>& items : synopsis_lines()) {
    // The backslash makes scdoc take the bracket after it as plain text. It must stand directly
    // before the bracket, which is why the first item of a later line gets no blank.
    std::string line = text.empty() ? "*vorn*" : "\\";
    for (std::size_t i = 0; i < items.size(); ++i)
      line += (i == 0 && !text.empty() ? "" : " ") + bracketed(items[i], true);
    text += line + "\n";
  }
  // The text already ends its last line, so this newline leaves an empty one, and scdoc starts a
  // new paragraph.
  return text + "\n*vorn*" + ending_options(true) + "\n";
}

// Headings follow the synopsis's order, with the ending options last. Two flags of one setting are
// joined by a comma, and the argument follows once, as in "*--dir* _DIR_".
std::vector<std::string> manual_option_headings() {
  std::vector<std::string> headings;
  for (const SynopsisItem& item : synopsis_items()) {
    std::string heading;
    for (std::string_view flag : item.flags) heading += (heading.empty() ? "*" : ", *") + std::string(flag) + "*";
    headings.push_back(heading + (item.manual_argument.empty() ? "" : " " + item.manual_argument));
  }
  for (const ProgramOption& o : kEndingOptions) headings.push_back("*" + std::string(o.flag) + "*");
  return headings;
}

// Knows only settings given by their own option: --mute leaves gives("volume") false, as its value
// goes to for_this_run.
bool CommandLine::gives(std::string_view setting) const {
  return std::find(given.begin(), given.end(), setting) != given.end();
}

// Registers the options, lets CLI11 parse, then converts the words into setting values. Help,
// version and errors return early with their text and exit status set; otherwise the caller goes
// on with `options`.
ParsedCommandLine parse_command_line(const std::vector<std::string>& args) {
  ParsedCommandLine r;
  CommandLine& c = r.options;
  CLI::App app("vorn", "vorn");
  app.set_version_flag("--version", std::string("vorn ") + VORN_VERSION);
  app.set_help_flag("-h,--help");

  // Each setting's option gives the word its value is read from, as the
  // file's is; CLI11 first tells a word that is no number or no choice.
  struct Given {
    const SettingRow* row = nullptr;
    CLI::Option* option = nullptr;
    std::string word;
    bool on = false, off = false;
  };
  std::vector<Given> given;
  // CLI11 keeps references to the words and flags inside these elements, so the vector must never
  // reallocate while options are added. The number of rows is enough, since each row adds at most
  // one.
  given.reserve(std::size(kSettingRows));
  for (const SettingRow& row : kSettingRows) {
    if (row.flag.empty()) continue;
    Given& g = given.emplace_back();
    g.row = &row;
    const std::string flag(row.flag);
    switch (setting_kind(row.field)) {
      case SettingKind::TrueOrFalse:
        g.option = app.add_flag(flag, g.on);
        // CLI11 refuses a command line that gives both flags, so at most one of `on` and `off` is
        // set after parsing.
        if (!row.off_flag.empty()) g.option->excludes(app.add_flag(std::string(row.off_flag), g.off));
        break;
      case SettingKind::Choice: {
        std::vector<std::string> choices(row.choices.begin(), row.choices.end());
        g.option = app.add_option(flag, g.word)->check(CLI::IsMember(choices).description(""));
        break;
      }
      case SettingKind::WholeNumber:
        // The range is tested on the word read as a number, but g.word keeps the text for
        // read_setting below.
        g.option = app.add_option(flag, g.word)->check(CLI::Range(row.lowest, row.highest).description(""));
        break;
      case SettingKind::Folder: g.option = app.add_option(flag, g.word); break;
    }
  }
  app.add_flag("--mute", c.mute);
  app.add_flag("--settings", c.show_settings);
  std::string dir, replay;
  auto* dir_opt = app.add_option("--dir", dir);
  auto* replay_opt = app.add_option("--replay", replay);

  std::vector<const char*> argv;
  // CLI11 takes the first entry for the program's name, so `args` must hold only what follows it.
  argv.push_back("vorn");
  for (const std::string& a : args) argv.push_back(a.c_str());
  try {
    // CLI11 signals help and version by exceptions derived from ParseError. Their handlers must
    // come before the general one, or --help would end as a usage error.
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
    if (setting_kind(g.row->field) == SettingKind::TrueOrFalse) {
      if (!g.on && !g.off) continue;
      // A flag is turned into the word a file would hold, so that every kind of setting goes
      // through read_setting.
      g.word = g.on ? "true" : "false";
    } else if (!g.option->count()) {
      continue;
    }
    if (!read_setting(*g.row, g.word, c.values)) {
      r.err = "vorn: " + std::string(g.row->flag) + ": " + setting_wants(*g.row) + " wanted\n" + usage();
      r.exit_status = kUsageStatus;
      return r;
    }
    // Only options really given are listed; apply_command_line relies on this to leave the other
    // settings alone.
    c.given.push_back(g.row->name);
  }
  // --mute adds volume, 0 and its own flag here; c.values keeps whatever the volume's own option
  // gave.
  for (const ProgramOption& o : kProgramOptions)
    if (!o.setting.empty() && app.count(std::string(o.flag)) > 0) c.for_this_run.push_back({o.setting, o.value, o.flag});
  // The count tells an option left out from one given an empty word.
  if (dir_opt->count()) c.dir = dir;
  if (replay_opt->count()) c.replay = replay;
  return r;
}

Settings apply_command_line(Settings s, const CommandLine& c) {
  // row.field holds a pointer to a member of Settings, and the visitor copies that one member
  // whatever its type. Members not given are skipped, as c.values holds nothing from the command
  // line for them.
  for (const SettingRow& row : kSettingRows)
    if (c.gives(row.name)) std::visit([&](auto member) { s.*member = c.values.*member; }, row.field);
  // Comes after the copying above, so that --mute wins over a volume given on the same command
  // line.
  for (const CommandLine::ForThisRun& o : c.for_this_run)
    if (const SettingRow* row = setting_named(o.setting)) read_setting(*row, o.value, s);
  return s;
}

// Writes one line for each setting: origin, a tab, then name and value. Values come from
// `in_force` but origins from `c` and `loaded`, so `in_force` must be the merge of those two for
// the lines to be true.
std::string settings_report(const std::filesystem::path& file, const SettingsFile& loaded, const CommandLine& c,
                            const Settings& in_force) {
  std::string text = "settings file: ";
  if (file.empty())
    text += "none (neither XDG_CONFIG_HOME nor HOME says where)\n";
  else
    text += file.string() + (loaded.exists ? "" : " (not there: the window writes it at its first exit)") + "\n";
  for (const SettingRow& row : kSettingRows) {
    std::string origin = "default";
    const auto for_this_run = std::find_if(c.for_this_run.begin(), c.for_this_run.end(),
                                           [&](const CommandLine::ForThisRun& o) { return o.setting == row.name; });
    // Asked in the order of precedence: a value for this run, then the setting's own option, then
    // the file, and "default" if none of them names it.
    if (for_this_run != c.for_this_run.end()) {
      origin = "command line (" + std::string(for_this_run->flag) + ")";
    } else if (c.gives(row.name)) {
      origin = "command line";
    } else {
      // Runs on after a match, so a setting listed twice shows its last line.
      for (const SettingsFile::Given& g : loaded.given)
        if (g.name == row.name) origin = "file:" + file.string() + ":" + std::to_string(g.line);
    }
    text += origin + "\t" + std::string(row.name) + " = " + setting_text(row, in_force) + "\n";
  }
  // Only the keys the file gives another meaning: every other keeps its own.
  const auto quoted = [](std::string_view word) {
    std::string q = "\"";
    for (char ch : word) {
      // A quote or backslash inside the word gets a backslash before it, so that it can't be taken
      // for the end of the word or the start of an escape.
      if (ch == '"' || ch == '\\') q += '\\';
      q += ch;
    }
    return q + "\"";
  };
  for (const KeyMapping& k : in_force.keys) {
    // Small letters, digits, '_' and '-' may stand without quotes; a key with a capital or another
    // sign, such as "+", is quoted.
    const bool bare = std::all_of(k.key.begin(), k.key.end(), [](char ch) {
      return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-';
    });
    text += "file:" + file.string() + ":" + std::to_string(k.line) + "\t[keys] " + (bare ? k.key : quoted(k.key)) +
            " = " + quoted(k.action) + "\n";
  }
  return text;
}

}  // namespace vorn
