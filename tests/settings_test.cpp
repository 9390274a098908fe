// The command line and the settings file: what they accept, what they refuse
// with a message, and how the file is rewritten at exit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "hosts/command_line.hpp"
#include "hosts/settings.hpp"
#include "hosts/volume.hpp"
#include "machine/keyboard.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;

// Splits at white space only and knows no quotes, so a case cannot hold an argument with a blank
// in it. An empty line gives no arguments at all.
std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

TEST(CommandLine, GoodLinesGiveTheirOptions) {
  struct Case {
    std::string line;
    // An empty optional means the option must count as not given, which is not the same as given
    // with the default value.
    std::optional<bool> fullscreen;
    std::optional<Scaling> scaling;
    std::optional<int> volume;
    bool mute;
    std::string dir, replay;
  };
  const Case cases[] = {
      {"", {}, {}, {}, false, "", ""},
      {"--fullscreen", true, {}, {}, false, "", ""},
      {"--window", false, {}, {}, false, "", ""},
      {"--scale integer", {}, Scaling::Integer, {}, false, "", ""},
      {"--scale=fit", {}, Scaling::Fit, {}, false, "", ""},
      {"--volume 0", {}, {}, 0, false, "", ""},
      {"--volume 100 --mute", {}, {}, 100, true, "", ""},
      {"--dir /tmp/g --replay last.vrec", {}, {}, {}, false, "/tmp/g", "last.vrec"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ParsedCommandLine p = parse_command_line(words(c.line));
    ASSERT_FALSE(p.exit_status) << p.err;
    const CommandLine& o = p.options;
    // The values hold something whether or not an option was given, so gives() is asked first.
    // Without it, --window could not be told from an empty command line, as both leave fullscreen
    // false.
    EXPECT_EQ(o.gives("fullscreen") ? std::optional(o.values.fullscreen) : std::nullopt, c.fullscreen);
    EXPECT_EQ(o.gives("scale") ? std::optional(o.values.scaling) : std::nullopt, c.scaling);
    EXPECT_EQ(o.gives("volume") ? std::optional(o.values.volume) : std::nullopt, c.volume);
    // Mute is kept apart from the volume: "--volume 100 --mute" must still give 100 here. It
    // becomes 0 only when apply_command_line puts the options over the settings.
    EXPECT_EQ(p.options.mute, c.mute);
    EXPECT_EQ(p.options.dir.value_or("").string(), c.dir);
    EXPECT_EQ(p.options.replay.value_or("").string(), c.replay);
  }
}

TEST(CommandLine, MistakesNameWhatIsWrongAndEndWithStatusTwo) {
  struct Case {
    std::string line, named;
  };
  // The volumes try a number just past each end of 0 to 100, a word and a missing value. In
  // "--volume -1" the -1 must be taken as the value, so that the message names --volume. Of two
  // options that contradict each other, the second is the one named.
  const Case cases[] = {
      {"--bogus", "--bogus"},
      {"--volume 101", "--volume"},
      {"--volume -1", "--volume"},
      {"--volume loud", "--volume"},
      {"--volume", "--volume"},
      {"--scale blurry", "--scale"},
      {"--fullscreen --window", "--window"},
      {"stray", "stray"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ParsedCommandLine p = parse_command_line(words(c.line));
    ASSERT_EQ(p.exit_status, kUsageStatus);
    EXPECT_TRUE(p.out.empty());
    // Only the first line is searched for the culprit: the usage printed after it lists the real
    // options, so a search of the whole text would find --volume whatever the message said.
    const std::string first_line = p.err.substr(0, p.err.find('\n'));
    EXPECT_TRUE(first_line.starts_with("vorn: ")) << first_line;
    EXPECT_NE(first_line.find(c.named), std::string::npos) << first_line;
    EXPECT_NE(p.err.find("usage: vorn"), std::string::npos);
  }
}

TEST(CommandLine, HelpAndVersionPrintOnStandardOutput) {
  for (const char* opt : {"--help", "-h"}) {
    const ParsedCommandLine p = parse_command_line({opt});
    EXPECT_EQ(p.exit_status, 0);
    EXPECT_NE(p.out.find("--replay FILE"), std::string::npos);
    EXPECT_TRUE(p.err.empty());
  }
  const ParsedCommandLine v = parse_command_line({"--version"});
  EXPECT_EQ(v.exit_status, 0);
  // Only the major version is fixed, so a new minor version needs no change here.
  EXPECT_TRUE(v.out.starts_with("vorn 1.")) << v.out;
}

TEST(CommandLine, WinsOverTheFile) {
  Settings file;
  file.fullscreen = true;
  file.volume = 40;
  file.scaling = Scaling::Integer;
  // The file's values all differ from the defaults, and --window and --scale fit ask for the
  // defaults. A merge that took only values unlike the default would therefore leave the file's
  // true and Integer in place and fail.
  const Settings s = apply_command_line(file, parse_command_line(words("--window --volume 70 --scale fit")).options);
  EXPECT_FALSE(s.fullscreen);
  EXPECT_EQ(s.volume, 70);
  EXPECT_EQ(s.scaling, Scaling::Fit);
  // Mute wins over the file's 40 as a volume of 0; with no options at all, below, the 40 stays.
  EXPECT_EQ(apply_command_line(file, parse_command_line({"--mute"}).options).volume, 0);
  EXPECT_EQ(apply_command_line(file, {}).volume, 40);
}

TEST(SettingsFile, GoodLinesSetTheirValues) {
  const SettingsFile f = parse_settings(
      "# mine\n"
      "window_width = 1280\n"
      "window_height = 960   # a comment after\n"
      "fullscreen = true\n"
      "scale = \"integer\"\n"
      "volume = 30\n"
      "pause_on_focus_loss = true\n"
      "screenshot_folder = \"/tmp/shots\"\n"
      "ask_processor_and_sound = false\n",
      "vorn.conf");
  EXPECT_TRUE(f.warnings.empty()) << f.warnings.front();
  const Settings& s = f.settings;
  EXPECT_EQ(s.window_width, 1280);
  EXPECT_EQ(s.window_height, 960);
  EXPECT_TRUE(s.fullscreen);
  EXPECT_EQ(s.scaling, Scaling::Integer);
  EXPECT_EQ(s.volume, 30);
  EXPECT_TRUE(s.pause_on_focus_loss);
  EXPECT_EQ(s.screenshot_folder, fs::path("/tmp/shots"));
  // The file calls this setting ask_processor_and_sound, while the field is ask_at_start. A rename
  // of either must keep the name in the file, or players' files stop being understood.
  EXPECT_FALSE(s.ask_at_start);
}

TEST(SettingsFile, EachBadLineIsOneWarningNamingItAndTheRestStillCounts) {
  struct Case {
    std::string bad_line;  // put on line 2, between two good settings
    std::string said;
  };
  // The first cases are well-formed lines with a wrong value or an unknown name, and their warning
  // names the setting. The rest are mostly broken as TOML, and for those only the line number is
  // asked for. Letters beyond ASCII outside a string count as broken, as do strings, arrays and
  // dates that break off.
  const Case cases[] = {
      {"volume = 130", "volume"},
      {"volume = \"loud\"", "volume"},
      {"volume = 3.5", "volume"},
      {"fullscreen = 1", "fullscreen"},
      {"scale = \"blurry\"", "scale"},
      {"window_width = -5", "window_width"},
      {"colour = \"green\"", "unknown setting colour"},
      {"volume = = 3", "vorn.conf:2"},
      {"this is not toml", "vorn.conf:2"},
      {"[window", "vorn.conf:2"},
      {"pause_on_focus_loss = \"unterminated", "vorn.conf:2"},
      {"voluḿe = 3", "vorn.conf:2"},
      {"scale = \"fit\" é", "vorn.conf:2"},
      {"\"volumé\" = 3", "vorn.conf:2"},
      {"scale = \"\"\"fé\"\"\"", "vorn.conf:2"},
      {"x = 0a=\"é\"", "vorn.conf:2"},
      {"[", "vorn.conf:2"},
      {"x = [}", "vorn.conf:2"},
      {"x = 1979-05-27T:00", "vorn.conf:2"},
      {"x = 1979-05-27 0", "vorn.conf:2"},
      {"x = 1979-04-i= 5", "vorn.conf:2"},
      {"x = 0600-05-2' 5", "vorn.conf:2"},
      {"window.x = 3", "unknown setting window"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bad_line);
    const SettingsFile f = parse_settings("window_width = 800\n" + c.bad_line + "\nwindow_height = 600\n", "vorn.conf");
    // Asserts rather than expects, because the next lines index the first warning. A second
    // warning would mean that one mistake had spoiled a neighbouring line.
    ASSERT_EQ(f.warnings.size(), 1u);
    EXPECT_NE(f.warnings[0].find("vorn.conf:2:"), std::string::npos) << f.warnings[0];
    EXPECT_NE(f.warnings[0].find(c.said), std::string::npos) << f.warnings[0];
    // The width stands before the bad line and the height after it, so both together show that
    // reading goes on past the mistake.
    EXPECT_EQ(f.settings.window_width, 800);
    EXPECT_EQ(f.settings.window_height, 600);
    // A bad value is not bent into a good one: "volume = 3.5" leaves the default, neither 3 nor 4.
    EXPECT_EQ(f.settings.volume, Settings{}.volume);
  }
}

// A [keys] table below the settings: w = "up" on line 3, one line to try on
// line 4, and space = "enter" on line 5, which must count whatever line 4 is.
TEST(KeysTable, EachLineMapsAKeyOrIsOneWarningAndTheRestStillCounts) {
  struct Case {
    std::string line;
    std::string said;           // in its one warning; empty: no warning
    std::string key = {}, action = {};  // what it maps, if anything
    std::string game_key = {};  // what the game then gets
    // In these cases a mapping has either a game key or a window action, never both: "up" gives
    // the game a key and leaves this None, "pause" acts on the window and leaves game_key empty.
    WindowAction window = WindowAction::None;
  };
  // Key names are kept in small letters, so F5 is stored as f5, and named actions likewise, so
  // "Up" becomes "up". An action of a single character keeps its case, because "s" and "S" are
  // different input for the game. A key mapped a second time is refused even when the action is
  // the same, and the first line stays in force.
  const Case cases[] = {
      {"\"keypad 8\" = \"down\"", "", "keypad 8", "down", keys::kDown},
      {"keypad 2 = \"Up\"", "", "keypad 2", "up", keys::kUp},
      {"F5 = \"volume up\"", "", "f5", "volume up", "", WindowAction::VolumeUp},
      {"P = \"pause\"", "", "p", "pause", "", WindowAction::Pause},
      {"f12 = \"screenshot\"  # the window's key for a key of the game's", "", "f12", "screenshot", "",
       WindowAction::Screenshot},
      {"x = \"s\"", "", "x", "s", "s"},
      {"y = \"S\"", "", "y", "S", "S"},
      {"\";\" = \"n\"", "", ";", "n", "n"},
      {"\"ò\" = 'esc'", "", "ò", "esc", keys::kEsc},
      {"wq = \"up\"", "vorn.conf:4: no key is named \"wq\"; the line is ignored"},
      {"x = \"jump\"", "vorn.conf:4: x: no action is named \"jump\""},
      {"x = \" \"", "no action is named \" \""},
      {"x = \"ss\"", "no action is named \"ss\""},
      {"W = \"down\"", "vorn.conf:4: w is already \"up\" (line 3); the line is ignored"},
      {"w = \"up\"", "w is already \"up\" (line 3)"},
      {"x = 5", "vorn.conf:4: x wants an action in quotes"},
      {"x = true", "x wants an action in quotes"},
      {"x = \"up", "x wants an action in quotes"},
      {"volume = 50", "vorn.conf:4: volume is a setting, not a key"},
      {"[keys]", "vorn.conf:4: [keys] is given a second time (first on line 2); its keys count with the first one's"},
      {"[ keys ]  # again", "[keys] is given a second time"},
      {"this is not toml", "vorn.conf:4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const SettingsFile f =
        parse_settings("volume = 30\n[keys]\nw = \"up\"\n" + c.line + "\nspace = \"enter\"\n", "vorn.conf");
    if (c.said.empty()) {
      EXPECT_TRUE(f.warnings.empty()) << f.warnings.front();
    } else {
      // Exactly one warning: a line must not be reported both as broken and as an unknown key.
      ASSERT_EQ(f.warnings.size(), 1u);
      EXPECT_NE(f.warnings[0].find(c.said), std::string::npos) << f.warnings[0];
    }
    // Also guards the case "volume = 50" below [keys], which must not reach the real setting.
    EXPECT_EQ(f.settings.volume, 30);
    // The lines on either side always count, which makes two; a line that maps a key makes three.
    ASSERT_EQ(f.settings.keys.size(), c.key.empty() ? 2u : 3u);
    const KeyMapping& w = f.settings.keys.front();
    EXPECT_EQ(std::tie(w.key, w.action, w.game_key, w.line), std::tuple("w", "up", keys::kUp, std::size_t{3}));
    const KeyMapping& space = f.settings.keys.back();
    EXPECT_EQ(std::tie(space.key, space.game_key, space.line), std::tuple("space", keys::kEnter, std::size_t{5}));
    if (c.key.empty()) continue;
    // Mappings stay in the order of the file, so the tried line stands between w and space.
    const KeyMapping& m = f.settings.keys[1];
    EXPECT_EQ(std::tie(m.key, m.action, m.game_key, m.line), std::tuple(c.key, c.action, c.game_key, std::size_t{4}));
    EXPECT_EQ(m.window, c.window);
  }
}

// Keys given anywhere but below [keys] map nothing, each with one warning.
TEST(KeysTable, KeysOutsideTheTableMapNothing) {
  struct Case {
    std::string text;
    std::string said;
  };
  // A table that is not known gives one warning for its heading and none for the keys in it. In
  // the last case [sound] ends the [keys] table, so the w below it is no longer a mapping.
  const Case cases[] = {
      {"w = \"up\"\n", "vorn.conf:1: unknown setting w"},
      {"keys.w = \"up\"\n", "vorn.conf:1: keys.w: keys are given another meaning below a line [keys]"},
      {"[window]\nw = \"up\"\n", "vorn.conf:1: unknown setting window"},
      {"[[keys]]\nw = \"up\"\n", "vorn.conf:1: unknown setting keys"},
      {"[keys.more]\nw = \"up\"\n", "vorn.conf:1: unknown setting keys"},
      {"[keys]\n[sound]\nw = \"up\"\n", "vorn.conf:2: unknown setting sound"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const SettingsFile f = parse_settings(c.text, "vorn.conf");
    // One warning also where the text has a heading and a key below it: the key is passed over
    // without a word of its own.
    ASSERT_EQ(f.warnings.size(), 1u);
    EXPECT_NE(f.warnings[0].find(c.said), std::string::npos) << f.warnings[0];
    EXPECT_TRUE(f.settings.keys.empty());
  }
}

// The window asks by the names SDL gives its keys ("W", "Keypad 8", "F5").
TEST(KeysTable, AKeyIsFoundBySdlsNameInAnyCase) {
  const SettingsFile f =
      parse_settings("[keys]\nw = \"up\"\n\"keypad 8\" = \"down\"\nF9 = \"s\"\n", "vorn.conf");
  ASSERT_TRUE(f.warnings.empty()) << f.warnings.front();
  struct Case {
    std::string_view sdl_name;
    const char* action;  // null: the key keeps its own meaning
  };
  // The table holds its names in small letters, so the name asked for must be compared without
  // regard to case. "Keypad 2" is not taken for the mapped "Keypad 8", and an empty name finds
  // nothing.
  const Case cases[] = {
      {"W", "up"}, {"w", "up"}, {"Keypad 8", "down"}, {"KEYPAD 8", "down"}, {"F9", "s"},
      {"Keypad 2", nullptr}, {"F10", nullptr}, {"Up", nullptr}, {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sdl_name);
    const KeyMapping* m = mapped_key(f.settings.keys, c.sdl_name);
    // A null on either side is turned into the same words, so that a key without a mapping can be
    // compared, and printed on failure, like the others.
    EXPECT_EQ(m ? m->action : "(its own)", c.action ? c.action : "(its own)");
  }
  EXPECT_EQ(mapped_key({}, "W"), nullptr);
}

// Files written for the TOML reader of before read to the same values and
// the same warnings.
TEST(SettingsFile, ReadAsTheyWereBefore) {
  struct Case {
    std::string text;
    // Where the text gives no usable volume, the case expects the default of 100.
    int volume;
    std::string folder;
    std::vector<std::string> warnings;
  };
  // Five characters and 250 more make a path of 255, which must come back whole.
  const std::string long_folder = "/tmp/" + std::string(250, 'a');
  // Some values rest on TOML's rules. The newline right after an opening """ is dropped, and a
  // backslash at a line's end swallows the white space after it, so "/tmp/" and "shots" join.
  // Single quotes leave backslashes alone. "+5_0" is 50. Of a setting given twice the first
  // counts. Two dotted names below one unknown table, window.x and window.y, make a single
  // warning, at the first of them.
  const Case cases[] = {
      {"\n# c\n\n  volume = 30   # quiet\n\t\nscale = 'integer'\n", 30, "", {}},
      {"volume = 30\r\nfullscreen = true\r\n", 30, "", {}},
      {"volume = 20", 20, "", {}},
      {"colour = \"green\"\nvolume = 20\n", 20, "", {"vorn.conf:1: unknown setting colour; it is ignored"}},
      {"volume = 130\nfullscreen = 1\nscale = \"blurry\"\n",
       100,
       "",
       {"vorn.conf:1: volume wants a whole number from 0 to 100; the default is used",
        "vorn.conf:2: fullscreen wants true or false; the default is used",
        "vorn.conf:3: scale wants \"fit\" or \"integer\"; the default is used"}},
      {"screenshot_folder = \"/tmp/zo\\u00EB\\\\shots \\\"x\\\"\\U0001F600\"\n", 100, "/tmp/zoë\\shots \"x\"😀", {}},
      {"screenshot_folder = 'C:\\games'\n", 100, "C:\\games", {}},
      {"screenshot_folder = \"\"\"\n/tmp/\\\n   shots\"\"\"\nvolume = 20\n", 20, "/tmp/shots", {}},
      {"screenshot_folder = \"/tmp/a ;b\" # not cut at the \";\"\n", 100, "/tmp/a ;b", {}},
      {"screenshot_folder = \"" + long_folder + "\"\n", 100, long_folder, {}},
      {"volume = +5_0\nwindow_width = 0x320\n", 50, "", {}},
      {"\"volume\" = 20\n", 20, "", {}},
      {"volume = 20\n[window]\nvolume = 3\nfullscreen = true\n", 20, "", {"vorn.conf:2: unknown setting window; it is ignored"}},
      {"window.x = 3\nwindow.y = 3\nvolume = 20\n", 20, "", {"vorn.conf:1: unknown setting window; it is ignored"}},
      {"volume = 20\nvolume = 30\n", 20, "", {"vorn.conf:2: volume is given twice; the line is ignored"}},
      {"x = { a = 1 }\ny = [1, 2]\nvolume = 20\n",
       20,
       "",
       {"vorn.conf:1: unknown setting x; it is ignored", "vorn.conf:2: unknown setting y; it is ignored"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const SettingsFile f = parse_settings(c.text, "vorn.conf");
    // Compares the full texts in order, so any change to the wording of a warning must be made
    // here too.
    EXPECT_EQ(f.warnings, c.warnings);
    EXPECT_EQ(f.settings.volume, c.volume);
    EXPECT_EQ(f.settings.screenshot_folder.string(), c.folder);
  }
  // The README's example and a new file's text, as the window writes it.
  EXPECT_EQ(parse_settings(example_settings_file(), "vorn.conf").warnings, std::vector<std::string>{});
  RememberedSettings now;
  now.window_width = 800;
  // An empty SettingsFile stands for a file not yet written, so this is the text a first exit
  // would write. Reading it back must give the remembered width and no complaint about its own
  // lines.
  const SettingsFile fresh = parse_settings(remember_settings(SettingsFile{}, now), "vorn.conf");
  EXPECT_EQ(fresh.warnings, std::vector<std::string>{});
  EXPECT_EQ(fresh.settings.window_width, 800);
}

// A file that is no text, a FIFO with no writer, a device or a folder gives
// one warning and the defaults at once, and is never written over.
TEST(SettingsFile, AnythingButATextFileGivesTheDefaultsWithoutWaiting) {
  // The process number in the name keeps test runs at the same time out of each other's way; the
  // folder is removed first in case an earlier run with that number left one behind.
  const fs::path dir = fs::temp_directory_path() / ("vorn-settings-odd-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder.conf");
  const fs::path fifo = dir / "fifo.conf", binary = dir / "binary.conf";
  // Opening a FIFO for reading blocks until somebody opens it for writing, and nobody will here.
  // The kind of file must therefore be known before an open that could wait.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The first line is a good setting and the bytes after it are not text. That makes 12 + 8 = 20
  // bytes, the size checked at the end.
  std::ofstream(binary, std::ios::binary) << "volume = 20\n\x89PNG\r\n\x1a\n";
  struct Case {
    fs::path file;
    std::string said;
  };
  // /dev/zero never comes to an end, so a reader that waited for one would hang on it.
  const Case cases[] = {
      {fifo, "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {dir / "folder.conf", "not a regular file"},
      {binary, "not a text file (line 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto start = std::chrono::steady_clock::now();
    const SettingsFile f = load_settings(c.file);
    // The limit turns a slow read into a failure; a read that blocked for good would never get
    // this far.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    ASSERT_EQ(f.warnings.size(), 1u);
    EXPECT_NE(f.warnings[0].find(c.said), std::string::npos) << f.warnings[0];
    EXPECT_TRUE(f.unreadable);
    // The binary file says 20 on its first line, yet the default holds: a file that is refused is
    // refused whole.
    EXPECT_EQ(f.settings.volume, 100);
  }
  std::string error;
  // Leaving the file alone counts as success, so the caller has no error to show at exit. The
  // unchanged size shows that nothing was written.
  EXPECT_TRUE(save_settings(binary, load_settings(binary), RememberedSettings{}, error));
  EXPECT_EQ(fs::file_size(binary), 20u);
  fs::remove_all(dir);
}

TEST(SettingsFile, LettersBeyondAsciiAreFineInStringsAndComments) {
  // The same letters that spoil a line when they stand outside a string are allowed here, both
  // inside the quotes and after the #.
  const SettingsFile f = parse_settings("screenshot_folder = \"/home/zoë/Immagini/vorn\" # già\nvolume = 20\n", "vorn.conf");
  EXPECT_TRUE(f.warnings.empty()) << f.warnings.front();
  EXPECT_EQ(f.settings.screenshot_folder, fs::path("/home/zoë/Immagini/vorn"));
  EXPECT_EQ(f.settings.volume, 20);
}

TEST(SettingsFile, ArbitraryBytesGiveDefaultsAndWarningsNeverACrash) {
  // The length is given because the third byte is a zero, at which a string built from the bare
  // literal would end.
  const std::string junk("\xff\xfe\x00garbage = [[[\n\"\"\"\n\x01\x02", 22);
  const SettingsFile f = parse_settings(junk, "junk");
  EXPECT_FALSE(f.warnings.empty());
  EXPECT_EQ(f.settings.volume, Settings{}.volume);
}

TEST(SettingsFile, ALineLeftOutThatOpenedAStringLeavesNoLetterBeyondAsciiOutsideOne) {
  // Leaving out the first line ends the string that held the "é" of the second.
  const SettingsFile f = parse_settings("x = 1 = \"\"\"\né = 2\"\"\"\nvolume = 20\n", "vorn.conf");
  // How many warnings there are is left open; what counts is that the damage is reported and that
  // the volume on the last line is still read.
  EXPECT_FALSE(f.warnings.empty());
  EXPECT_EQ(f.settings.volume, 20);
}

TEST(SettingsFile, ValuesOverSeveralLinesAndSettingsGivenTwiceBesideBadLines) {
  const SettingsFile f = parse_settings(
      "volume = = 3\n"
      "screenshot_folder = '''\n"
      "/tmp/shots'''\n"
      "window_width = 800\n"
      "window_height = 600\n"
      "window_height = 700\n",
      "vorn.conf");
  ASSERT_EQ(f.warnings.size(), 2u);
  EXPECT_TRUE(f.warnings[0].starts_with("vorn.conf:1:")) << f.warnings[0];
  EXPECT_TRUE(f.warnings[1].starts_with("vorn.conf:6:")) << f.warnings[1];
  EXPECT_EQ(f.settings.screenshot_folder, fs::path("/tmp/shots"));
  EXPECT_EQ(f.settings.window_width, 800);
  // The first of the two heights stays in force; the second is the one warned about.
  EXPECT_EQ(f.settings.window_height, 600);
}

TEST(SettingsFile, AValueLeftOpenToTheEndLosesOnlyItsOwnLine) {
  struct Case {
    std::string after;  // after "volume = 20" on line 1
    std::string opened_on;
  };
  const Case cases[] = {
      {"x = [1,\n\n\n", "vorn.conf:2:"},
      {"x = \"\"\"\n\n", "vorn.conf:2:"},
      {"[t]\nx = [1,\n\n", "vorn.conf:2:"},  // the table, whose settings are not read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    const SettingsFile f = parse_settings("volume = 20\n" + c.after, "vorn.conf");
    ASSERT_FALSE(f.warnings.empty());
    EXPECT_TRUE(f.warnings[0].starts_with(c.opened_on)) << f.warnings[0];
    for (const std::string& w : f.warnings) EXPECT_EQ(w.find("too damaged"), std::string::npos) << w;
    EXPECT_EQ(f.settings.volume, 20);
  }
}

TEST(SettingsFile, RememberingChangesOnlyTheWindowsValuesAndKeepsComments) {
  const std::string before =
      "# my settings\n"
      "window_width = 800     # wide enough\n"
      "scale = \"integer\"      # even pixels\n"
      "volume = loud\n"
      "window_height = 600\n";
  const SettingsFile f = parse_settings(before, "vorn.conf");
  // The volume is left unset, which means the player did not change it in the window. The file's
  // volume line must then stay as it is, even though it cannot be read.
  RememberedSettings now;
  now.window_width = 1024;
  now.window_height = 768;
  now.fullscreen = true;
  const std::string after = remember_settings(f, now);
  // Compared whole, so blanks and comments count: 1024 is a digit longer than 800, yet the five
  // blanks before the comment stay five. Values already there change in place, out of their usual
  // order, and fullscreen, which the file lacks, goes to the end.
  EXPECT_EQ(after,
            "# my settings\n"
            "window_width = 1024     # wide enough\n"
            "scale = \"integer\"      # even pixels\n"
            "volume = loud\n"
            "window_height = 768\n"
            "fullscreen = true\n");
  // Read again, it gives what was remembered and keeps the player's line.
  const SettingsFile again = parse_settings(after, "vorn.conf");
  EXPECT_EQ(again.settings.window_width, 1024);
  EXPECT_TRUE(again.settings.fullscreen);
  EXPECT_EQ(again.settings.scaling, Scaling::Integer);
  // A volume the player changed in the window goes in: where it stands, or
  // after the line that could not be read, which stays as the player wrote it.
  now.volume = 60;
  // The line "volume = loud" is no valid TOML, so there is no value in it to replace. The new
  // volume gets a line of its own, and reading the result back gives 60 despite the bad line still
  // standing above.
  const std::string with_volume = remember_settings(again, now);
  EXPECT_TRUE(with_volume.ends_with("fullscreen = true\nvolume = 60\n")) << with_volume;
  EXPECT_NE(with_volume.find("volume = loud\n"), std::string::npos);
  EXPECT_EQ(parse_settings(with_volume, "vorn.conf").settings.volume, 60);
  const SettingsFile good = parse_settings("volume = 30 # quiet\n", "vorn.conf");
  // Only the start is compared, because the width, height and fullscreen that this file lacks are
  // added further down.
  EXPECT_TRUE(remember_settings(good, now).starts_with("volume = 60 # quiet\n"));
  // Line ends of DOS stay, and a value holding letters of two bytes is
  // replaced whole.
  const SettingsFile dos = parse_settings("volume = 30\r\nwindow_width = 800\r\n", "vorn.conf");
  EXPECT_TRUE(dos.warnings.empty()) << dos.warnings.front();
  // The replacement must end where the number ends. Had it taken in the carriage return, the lines
  // would have lost their DOS ending.
  EXPECT_TRUE(remember_settings(dos, now).starts_with("volume = 60\r\nwindow_width = 1024\r\n"));
  // Unlike loud above, this value is in quotes, so the line can be read and only its value is
  // wrong; it is replaced where it stands. The ù takes two bytes, so a length counted in
  // characters would leave a piece of the old value behind.
  const SettingsFile wide = parse_settings("volume = \"più\"\n", "vorn.conf");
  EXPECT_TRUE(remember_settings(wide, now).starts_with("volume = 60\n")) << remember_settings(wide, now);
  // Below a table a setting would be the table's: what the file lacks goes
  // above the first one, and its keys stay mapped.
  for (const std::string& text : {std::string("volume = 30\n[keys]\nw = \"up\"\n"), std::string("[keys]\nw = \"up\"")}) {
    SCOPED_TRACE(text);
    const std::string remembered = remember_settings(parse_settings(text, "vorn.conf"), now);
    const SettingsFile read = parse_settings(remembered, "vorn.conf");
    EXPECT_TRUE(read.warnings.empty()) << read.warnings.front() << "\n" << remembered;
    // Had the values been written below [keys], they would be taken for keys, and both the
    // warnings and these numbers would show it.
    EXPECT_EQ(std::tie(read.settings.window_width, read.settings.volume), std::tuple(1024, 60)) << remembered;
    ASSERT_EQ(read.settings.keys.size(), 1u) << remembered;
    EXPECT_TRUE(remembered.ends_with("[keys]\nw = \"up\"\n") || remembered.ends_with("[keys]\nw = \"up\"")) << remembered;
  }
}

TEST(SettingsFile, SavedWhenChangedAndANewFileExplainsTheRest) {
  const fs::path dir = fs::temp_directory_path() / ("vorn-settings-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  // Neither folder exists at this point, so saving has to create both.
  const fs::path file = dir / "vorn" / "vorn.conf";
  RememberedSettings now;
  now.window_width = 960;
  now.window_height = 720;
  std::string error;
  // A file that is not there is an ordinary first start and not a failure: what loading returns
  // for it can be saved, unlike that of a file marked unreadable.
  ASSERT_TRUE(save_settings(file, load_settings(file), now, error)) << error;
  const SettingsFile saved = load_settings(file);
  EXPECT_TRUE(saved.warnings.empty());
  EXPECT_EQ(saved.settings.window_width, 960);
  // A new file tells of settings the window does not remember too, here the scale, in comment
  // lines.
  EXPECT_NE(saved.text.find("# scale"), std::string::npos);
  const auto written = fs::last_write_time(file);
  // The file already holds these values, so saving them again would change nothing in its text.
  ASSERT_TRUE(save_settings(file, saved, now, error));
  EXPECT_EQ(fs::last_write_time(file), written);  // nothing changed: not rewritten
  // No half-written file of this name may be left beside the real one once saving is done.
  EXPECT_FALSE(fs::exists(dir / "vorn" / ".vorn.conf.new"));
  fs::remove_all(dir);
}

// A file that could not be read whole gives the defaults, and the window's
// values are not written over it: what it held would be lost.
TEST(SettingsFile, OneThatCannotBeReadWholeIsNeverWrittenOver) {
  const fs::path dir = fs::temp_directory_path() / ("vorn-settings-unread-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path too_large = dir / "large.conf";
  // The comment line alone is one byte more than a mebibyte. The volume before it is perfectly
  // readable, so a reader that used the part it had got would give 40 and not the 100 wanted
  // below.
  std::ofstream(too_large, std::ios::binary) << "volume = 40\n" << std::string((1 << 20) + 1, '#');
  const fs::path a_folder = dir / "folder.conf";
  // The folder is not empty, so it would also show if saving had cleared it away to make room for
  // a file.
  fs::create_directories(a_folder / "inside");
  RememberedSettings now;
  now.window_width = 960;
  now.volume = 20;
  for (const fs::path& file : {too_large, a_folder}) {
    const SettingsFile loaded = load_settings(file);
    EXPECT_EQ(loaded.settings.volume, 100) << file;
    ASSERT_EQ(loaded.warnings.size(), 1u) << file;
    std::string error;
    // True here means there is nothing to report: the warning at loading has already told the
    // player, and the size and the folder checked below show that nothing was touched.
    EXPECT_TRUE(save_settings(file, loaded, now, error)) << file;
  }
  // 12 bytes of the volume line and 1048577 of the comment: the file is as it was written.
  EXPECT_EQ(fs::file_size(too_large), 12u + (1 << 20) + 1);
  EXPECT_TRUE(fs::is_directory(a_folder / "inside"));
  fs::remove_all(dir);
}

// The file is the player's: what was written into it while the game ran,
// by the player or by another copy of vorn, is still there after the
// write-back, and a file reached through a link is written where it points.
TEST(SettingsFile, TheWriteBackKeepsWhatChangedMeanwhileAndFollowsALink) {
  const fs::path dir = fs::temp_directory_path() / ("vorn-settings-edit-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "dotfiles");
  const fs::path target = dir / "dotfiles" / "vorn.conf", file = dir / "vorn.conf";
  std::ofstream(target) << "window_width = 800\nwindow_height = 600\n";
  fs::create_symlink(target, file);
  // Taken before the other changes, so its text knows only the two window lines. A write-back made
  // from this text alone would wipe out what is appended next.
  const SettingsFile at_start = load_settings(file);
  // While the game runs: the player sets the scale, and another copy's
  // window has closed with its volume.
  std::ofstream(target, std::ios::app) << "scale = \"integer\"   # mine\nvolume = 30\n";
  // The volume is not set, as the player did not touch it in this window, so the other copy's 30
  // must survive.
  RememberedSettings now;
  now.window_width = 1024;
  now.window_height = 768;
  std::string error;
  ASSERT_TRUE(save_settings(file, at_start, now, error)) << error;
  // Renaming a new file onto the link's own path would put a plain file in its place and leave the
  // target as it was.
  EXPECT_TRUE(fs::is_symlink(file));
  const SettingsFile after = load_settings(file);
  EXPECT_TRUE(after.warnings.empty());
  EXPECT_EQ(after.settings.window_width, 1024);
  EXPECT_EQ(after.settings.scaling, Scaling::Integer);
  // Scale, volume and comment were never in at_start, so finding them shows that saving worked
  // from the file as it is now and changed only the window's values.
  EXPECT_EQ(after.settings.volume, 30);
  EXPECT_NE(after.text.find("# mine"), std::string::npos) << after.text;
  fs::remove_all(dir);
}

// However large and however repetitive, a file costs time in step with its
// size, and its warnings stay readable: a few, then how many more.
TEST(SettingsFile, AMegabyteOfUnknownSettingsIsReadQuicklyWithFewWarnings) {
  struct Case {
    std::string what;
    std::string line;  // %d: the line's number
  };
  // Each case strains something different: many names to look up, many tables with one key each,
  // many headings, and one name repeated on every line.
  const Case cases[] = {
      {"distinct unknown keys", "key_%d = 1"},
      {"distinct dotted keys", "table_%d.key = 1"},
      {"distinct tables", "[table_%d]"},
      {"one setting given again and again", "volume = 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    // Stops 64 bytes short of a mebibyte; the lines are much shorter than that, so the last one
    // cannot carry the text past it.
    for (int n = 0; text.size() < (1 << 20) - 64; ++n) {
      std::string line = c.line;
      // The last case has no %d and so repeats the same line, which is what makes it one setting
      // given again and again.
      if (const auto at = line.find("%d"); at != std::string::npos) line.replace(at, 2, std::to_string(n));
      text += line + "\n";
    }
    const auto start = std::chrono::steady_clock::now();
    const SettingsFile f = parse_settings(text, "vorn.conf");
    // Generous for a sanitizer build; a reading that grows with the square
    // of the lines takes minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ASSERT_LE(f.warnings.size(), 22u);
    // At least two: a list with a single entry could not both show a warning and say how many more
    // there were.
    EXPECT_GE(f.warnings.size(), 2u);
  }
  std::string text;
  for (int n = 0; n < 25; ++n) text += "key_" + std::to_string(n) + " = 1\n";
  const SettingsFile f = parse_settings(text, "vorn.conf");
  ASSERT_EQ(f.warnings.size(), 21u);
  EXPECT_EQ(f.warnings[19], "vorn.conf:20: unknown setting key_19; it is ignored");
  EXPECT_EQ(f.warnings[20], "vorn.conf: 5 more warnings like these");
}

// A [keys] table of a hundred thousand distinct keys (every one a character
// of its own) is read in one pass, each key in force; the one given again
// is the one warning.
TEST(KeysTable, AHundredThousandKeysAreReadInStepWithTheFile) {
  std::string text = "[keys]\n";
  // Kept so that the very first key can be given again at the end, the farthest a repeat can be
  // from its first line.
  std::string first;
  std::size_t keys = 0;
  // Starts beyond ASCII. The range holds both À and à, and all keys must stay distinct, so only
  // ASCII letters may be made small when keys are compared; folding more would bring extra
  // warnings.
  for (char32_t c = 0xA0; keys < 100000; ++c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c == 0xFEFF) continue;  // no characters; a byte order mark
    std::string key;
    if (c < 0x800) {
      // Builds the UTF-8 bytes by hand, two below 0x800. For 0xA0 the upper bits are 2 and the
      // lower six 0x20, which gives C2 A0.
      key = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    } else if (c < 0x10000) {
      // Three bytes from 0x800 on, which itself becomes E0 A0 80.
      key = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
             static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      // Four bytes from 0x10000 on, which becomes F0 90 80 80. The loop does get here: a hundred
      // thousand characters do not fit below that point.
      key = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
             static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
    if (first.empty()) first = key;
    text += key + " = \"a\"\n";
    ++keys;
  }
  text += first + " = \"b\"\n";
  const auto start = std::chrono::steady_clock::now();
  const SettingsFile f = parse_settings(text, "vorn.conf");
  // Generous for a sanitizer build; a check of each key against all before
  // it takes over a minute.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // The repeat adds no mapping and does not replace the first one, whose "a" the warning quotes.
  EXPECT_EQ(f.settings.keys.size(), 100000u);
  EXPECT_EQ(f.warnings, std::vector<std::string>{"vorn.conf:100002: " + first +
                                                 " is already \"a\" (line 2); the line is ignored"});
}

// What a warning quotes of the file reaches the terminal as text: control
// characters escaped, a long value cut.
TEST(SettingsFile, AWarningQuotesTheFileEscapedAndCut) {
  struct Case {
    std::string line;
    std::string said;
  };
  const std::string long_value(500000, 'x');
  const Case cases[] = {
      {"\x1b]0;owned\x07 = 1", "unknown setting \\x1b]0;owned\\x07;"},
      {"[keys]\n\"\x1b[2J\" = \"up\"", "no key is named \"\\x1b[2J\""},
      {"[keys]\n\"\xc2\x9b\" = \"up\"", "no key is named \"\\xc2\\x9b\""},  // the terminal's one-byte escape
      {"[keys]\nw = \"" + long_value + "\"", "no action is named \"" + long_value.substr(0, 80) + "…\""},
      {"[keys]\nw = \"up\\u001b[2J\"", "no action is named \"up\\x1b[2J\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    const SettingsFile f = parse_settings(c.line + "\n", "vorn.conf");
    ASSERT_EQ(f.warnings.size(), 1u);
    const std::string& w = f.warnings[0];
    EXPECT_NE(w.find(c.said), std::string::npos) << w;
    // Holds for the value of half a million characters too: the cut must apply to what is quoted,
    // wherever in the message it stands.
    EXPECT_LT(w.size(), 400u);
    for (std::size_t i = 0; i < w.size(); ++i) {
      // A plain char may be signed, and the bytes of the ellipsis would then be negative and fail
      // the comparison with 0x20.
      const auto b = static_cast<unsigned char>(w[i]);
      EXPECT_TRUE(b >= 0x20 && b != 0x7F) << "byte " << i << ": " << int(b);
      // In UTF-8 the control characters from 0x80 to 0x9F are C2 followed by a byte below A0. Only
      // that pair is refused, since the ellipsis, E2 80 A6, rightly holds such a byte after
      // another lead.
      EXPECT_FALSE(b == 0xC2 && i + 1 < w.size() && static_cast<unsigned char>(w[i + 1]) < 0xA0) << "byte " << i;
    }
  }
}

TEST(SettingsFile, Places) {
  EXPECT_EQ(settings_path("/x/config", "/home/p"), fs::path("/x/config/vorn/vorn.conf"));
  // A configuration folder that is not an absolute path is passed over in favour of the one below
  // the home folder.
  EXPECT_EQ(settings_path("relative", "/home/p"), fs::path("/home/p/.config/vorn/vorn.conf"));
  // With neither folder known there is no place for the file, and the empty path says so.
  EXPECT_EQ(settings_path(nullptr, nullptr), fs::path());
  EXPECT_EQ(default_screenshot_folder("/x/Bilder", nullptr, "/home/p"), fs::path("/x/Bilder/vorn"));
  // The pictures folder is not given and the configuration folder does not exist, so what remains
  // is Pictures below the home folder.
  EXPECT_EQ(default_screenshot_folder(nullptr, "/nonexistent/config", "/home/p"), fs::path("/home/p/Pictures/vorn"));
}

TEST(Volume, TenStepsWithinTheLimits) {
  struct Case {
    int from, direction, to;
  };
  // A step goes to the next multiple of ten, so 35 becomes 40 or 30, not 45 or 25. A value outside
  // the limits is brought to the nearer limit first: -7 counts as 0 and goes up to 10, 250 counts
  // as 100 and goes down to 90.
  const Case cases[] = {
      {100, +1, 100}, {100, -1, 90}, {10, -1, 0}, {0, -1, 0}, {0, +1, 10}, {35, +1, 40}, {35, -1, 30}, {-7, +1, 10}, {250, -1, 90},
  };
  for (const Case& c : cases) EXPECT_EQ(step_volume(c.from, c.direction), c.to) << c.from << " " << c.direction;
  int v = 0;
  for (int i = 0; i < 10; ++i) v = step_volume(v, +1);
  EXPECT_EQ(v, 100);
}

TEST(Volume, ZeroIsSilenceAndEachStepIsLouder) {
  // Exact comparison is meant here: silence must be a true zero and full volume must leave the
  // samples unscaled.
  EXPECT_EQ(volume_gain(0), 0.0f);
  EXPECT_EQ(volume_gain(100), 1.0f);
  for (int v = 10; v < 100; v += 10) EXPECT_LT(volume_gain(v), volume_gain(v + 10)) << v;
  // A tenth of the volume is about a hundredth of the gain, not a tenth, as with a square: 0.1 ×
  // 0.1 = 0.01. A straight line would pass the loop above but fail here.
  EXPECT_NEAR(volume_gain(10), 0.01f, 1e-4);
  std::int16_t samples[] = {8192, -8192, 0};
  apply_volume(samples, volume_gain(0));
  for (std::int16_t s : samples) EXPECT_EQ(s, 0);
  std::int16_t loud[] = {8192, -8192};
  // Scales the samples in place, the negative ones alike: 8192 × 0.5 = 4096, and -8192 gives
  // -4096.
  apply_volume(loud, 0.5f);
  EXPECT_EQ(loud[0], 4096);
  EXPECT_EQ(loud[1], -4096);
}

}  // namespace
}  // namespace vorn
