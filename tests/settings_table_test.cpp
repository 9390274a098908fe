// The table of settings against everything made from it or written after it:
// the defaults of Settings, --help and the usage, the manual, the README and
// the fuzz dictionary; and what `vorn --settings` tells of each setting's
// origin.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "hosts/command_line.hpp"
#include "hosts/settings.hpp"

namespace vorn {
namespace {

// Reads a file of the source tree whole, in binary, so its bytes are compared as stored. A file
// that cannot be opened gives an empty string: a search in it then fails the test that asked, and
// the first loop over the documents asserts on it before searching.
std::string source_file(const std::string& path) {
  std::ifstream in(std::string(VORN_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SettingsTable, DefaultsAreThoseOfSettings) {
  for (const SettingRow& row : kSettingRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(setting_text(row, Settings{}), row.default_value);
    // Compares addresses, not contents: the lookup must return the row inside kSettingRows itself.
    // Two rows with one name could not both pass.
    EXPECT_EQ(setting_named(row.name), &row);
  }
  const SettingsFile example = parse_settings(example_settings_file(), "example");
  EXPECT_TRUE(example.warnings.empty()) << example.warnings.front();
  // With no warnings above, this count shows the example gives every row of the table, so a
  // setting missing from the example fails here.
  EXPECT_EQ(example.given.size(), std::size(kSettingRows));
}

TEST(SettingsTable, HelpNamesEveryOptionOfASetting) {
  const std::string help = parse_command_line({"--help"}).out;
  const std::string usage = parse_command_line({"--bogus"}).err;
  for (const SettingRow& row : kSettingRows) {
    SCOPED_TRACE(row.name);
    // A setting may have a second option that turns it off. An empty flag means there is none; it
    // is skipped because an empty string is found in any text and would prove nothing.
    for (std::string_view flag : {row.flag, row.off_flag}) {
      if (flag.empty()) continue;
      // The two blanks before the flag ask for it at the start of an indented help entry, not
      // merely in a sentence. The usage needs only to mention it.
      EXPECT_NE(help.find("  " + std::string(flag)), std::string::npos) << help;
      EXPECT_NE(usage.find(std::string(flag)), std::string::npos) << usage;
    }
    if (!row.flag.empty()) {
      EXPECT_NE(help.find(row.help), std::string::npos) << help;
    }
  }
  EXPECT_NE(help.find("--settings"), std::string::npos);
  EXPECT_NE(usage.find("--settings"), std::string::npos);
}

// The manual and the README show the example file as it is made; the fuzz
// dictionary holds each name and choice.
TEST(SettingsTable, DocumentsShowEverySettingWithItsDefault) {
  const std::string example = example_settings_file();
  for (const char* document : {"README.md", "docs/man/vorn.6.scd"}) {
    SCOPED_TRACE(document);
    const std::string text = source_file(document);
    ASSERT_FALSE(text.empty());
    // Both fences are part of the searched text, so the block must equal the example byte for
    // byte, with no line added before or after it.
    EXPECT_NE(text.find("```\n" + example + "```\n"), std::string::npos) << "the example should read:\n" << example;
    EXPECT_NE(text.find("--settings"), std::string::npos);
  }
  const std::string actions = key_actions_text();
  for (const char* document : {"README.md", "docs/man/vorn.6.scd"}) {
    SCOPED_TRACE(document);
    EXPECT_NE(source_file(document).find("```\n" + actions + "```\n"), std::string::npos)
        << "the key actions should read:\n" << actions;
  }
  const std::string dictionary = source_file("fuzz/settings.dict");
  EXPECT_NE(dictionary.find("\"[keys]\""), std::string::npos);
  // The dictionary writes an action with its quotes escaped inside the entry's own quotes: for the
  // action up the searched text is "\"up\"". Setting names below stand in plain quotes, since the
  // settings file gives them bare.
  for (const KeyActionRow& row : kKeyActionRows)
    EXPECT_NE(dictionary.find("\"\\\"" + std::string(row.name) + "\\\"\""), std::string::npos) << row.name;
  for (const SettingRow& row : kSettingRows) {
    EXPECT_NE(dictionary.find("\"" + std::string(row.name) + "\""), std::string::npos) << row.name;
    for (std::string_view choice : row.choices)
      EXPECT_NE(dictionary.find("\"\\\"" + std::string(choice) + "\\\"\""), std::string::npos) << choice;
  }
}

// The usage a mistake prints, the README's and the manual's SYNOPSIS are one
// synopsis; the manual's OPTIONS give each option its heading, in its order.
TEST(SettingsTable, DocumentsShowTheUsageAndAHeadingForEachOption) {
  std::string usage;
  std::istringstream lines(synopsis());
  // The seven blanks are as wide as "usage: ", so the later lines of the synopsis stand under the
  // first.
  for (std::string line; std::getline(lines, line);) usage += (usage.empty() ? "usage: " : "       ") + line + "\n";
  const std::string mistake = parse_command_line({"--bogus"}).err;
  // Cuts off the first line, which tells the mistake, and wants the rest to be the usage exactly.
  EXPECT_EQ(mistake.substr(mistake.find('\n') + 1), usage);
  EXPECT_NE(source_file("README.md").find("```\n" + synopsis() + "```\n"), std::string::npos)
      << "the README's usage should read:\n" << synopsis();
  const std::string manual = source_file("docs/man/vorn.6.scd");
  EXPECT_NE(manual.find("# SYNOPSIS\n\n" + manual_synopsis() + "\n# "), std::string::npos)
      << "the manual's SYNOPSIS should read:\n" << manual_synopsis();
  const std::size_t options = manual.find("\n# OPTIONS\n");
  ASSERT_NE(options, std::string::npos);
  // The search for the next heading starts one past the newline found above, or it would find that
  // same newline again. With no later heading the length is huge and substr stops at the end of
  // the manual.
  std::istringstream section(manual.substr(options + 1, manual.find("\n# ", options + 1) - options));
  std::vector<std::string> headings;
  for (std::string line; std::getline(section, line);)
    if (line.starts_with("*--")) headings.push_back(line);
  // Compares whole lists, so a missing, extra or misplaced heading fails.
  EXPECT_EQ(headings, manual_option_headings());
}

TEST(SettingsReport, TellsWhereEachValueComesFrom) {
  const std::filesystem::path file = "/home/p/.config/vorn/vorn.conf";
  struct Case {
    std::string file_text;  // empty: no file
    std::string command_line;
    std::vector<std::string> lines;  // each a whole line of the report
  };
  const Case cases[] = {
      {"",
       "",
       {"settings file: /home/p/.config/vorn/vorn.conf (not there: the window writes it at its first exit)",
        "default\twindow_width = 0", "default\tfullscreen = false", "default\tscale = \"fit\"",
        "default\tvolume = 100", "default\tscreenshot_folder = \"\""}},
      {"# mine\nvolume = 30\nscale = \"integer\"\n",
       "",
       {"settings file: /home/p/.config/vorn/vorn.conf", "file:/home/p/.config/vorn/vorn.conf:2\tvolume = 30",
        "file:/home/p/.config/vorn/vorn.conf:3\tscale = \"integer\"", "default\tfullscreen = false"}},
      {"volume = 30\nfullscreen = true\n",
       "--volume 70 --window",
       {"command line\tvolume = 70", "command line\tfullscreen = false"}},
      {"volume = 30\n", "--volume 70 --mute", {"command line (--mute)\tvolume = 0"}},
      {"volume = 30\n[keys]\nW = \"up\"\n\"Keypad 8\" = \"pause\"\nx = \"\\\"\"\n", "",
       {"file:/home/p/.config/vorn/vorn.conf:1\tvolume = 30", "file:/home/p/.config/vorn/vorn.conf:3\t[keys] w = \"up\"",
        "file:/home/p/.config/vorn/vorn.conf:4\t[keys] \"keypad 8\" = \"pause\"",
        "file:/home/p/.config/vorn/vorn.conf:5\t[keys] x = \"\\\"\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_text + " | " + c.command_line);
    // An empty text stands for a file that is not there, so it is not parsed; the first case wants
    // the report to say so.
    const SettingsFile loaded = c.file_text.empty() ? SettingsFile{} : parse_settings(c.file_text, file.string());
    std::vector<std::string> args;
    std::istringstream words(c.command_line + " --settings");
    for (std::string w; words >> w;) args.push_back(w);
    const ParsedCommandLine p = parse_command_line(args);
    ASSERT_FALSE(p.exit_status) << p.err;
    ASSERT_TRUE(p.options.show_settings);
    // The newline put in front lets the first line be searched for like the others, as a whole
    // line: "volume = 3" cannot pass for "volume = 30".
    const std::string report =
        "\n" + settings_report(file, loaded, p.options, apply_command_line(loaded.settings, p.options));
    for (const std::string& line : c.lines) EXPECT_NE(report.find("\n" + line + "\n"), std::string::npos) << report;
    // The 2 is the newline put in front and the line naming the file; then comes one line for each
    // setting and each mapped key. The last case maps three keys, so it wants 5 more than the
    // number of settings.
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 2 + std::ssize(kSettingRows) + std::ssize(loaded.settings.keys))
        << report;
  }
}

}  // namespace
}  // namespace vorn
