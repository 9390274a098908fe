// Tables of settings that must not build: each holds one row with a fault the
// table's check names. tests/setting_rows.cmake compiles this file and looks
// for each fault's words in what the compiler says.
#include "hosts/settings.hpp"

namespace vorn {

// A true/false option with no option for false: "vorn --pause" would wait
// for a word after it.
constexpr SettingRow kNoOffFlag[] = {
    {.name = "pause_on_focus_loss", .field = &Settings::pause_on_focus_loss, .default_value = "false",
     .help = "pause", .flag = "--pause"}};
static_assert(setting_rows_hold(kNoOffFlag));

// An option for false on a whole number.
constexpr SettingRow kOffFlagOnANumber[] = {
    {.name = "volume", .field = &Settings::volume, .default_value = "100", .help = "loudness", .flag = "--volume",
     .off_flag = "--quiet", .off_help = "silence", .highest = 100}};
static_assert(setting_rows_hold(kOffFlagOnANumber));

// A default out of its range.
constexpr SettingRow kDefaultOutOfRange[] = {
    {.name = "volume", .field = &Settings::volume, .default_value = "101", .help = "loudness", .highest = 100}};
static_assert(setting_rows_hold(kDefaultOutOfRange));

// The window remembering a number for a true/false setting.
constexpr SettingRow kRememberedOfAnotherType[] = {
    {.name = "fullscreen", .field = &Settings::fullscreen, .default_value = "false", .help = "fullscreen",
     .remembered = &RememberedSettings::window_width}};
static_assert(setting_rows_hold(kRememberedOfAnotherType));

// Two settings of one option.
constexpr SettingRow kOneOptionTwice[] = {
    {.name = "fullscreen", .field = &Settings::fullscreen, .default_value = "false", .help = "fullscreen",
     .flag = "--fullscreen", .off_flag = "--window", .off_help = "a window"},
    {.name = "pause_on_focus_loss", .field = &Settings::pause_on_focus_loss, .default_value = "false",
     .help = "pause", .flag = "--window", .no_off_flag = "it is never on unless asked"}};
static_assert(setting_rows_hold(kOneOptionTwice));

// A true/false option that says why it has no option for false holds.
constexpr SettingRow kSaysWhyItHasNoOffFlag[] = {
    {.name = "pause_on_focus_loss", .field = &Settings::pause_on_focus_loss, .default_value = "false",
     .help = "pause", .flag = "--pause", .no_off_flag = "false is the default, and the file's to give"}};
static_assert(setting_rows_hold(kSaysWhyItHasNoOffFlag));

}  // namespace vorn
