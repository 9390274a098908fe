// F12: the screen as the player sees it saved into the screenshot folder,
// and the line the window shows of what became of it.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>

#include "hosts/settings.hpp"
#include "machine/screen.hpp"

namespace vorn {

// Saves the picture (blinking cells lit or not) in the settings' screenshot
// folder under local time `t`; a failure is told on standard error as well.
std::string take_screenshot(const Screen& screen, bool lit, const Settings& settings, const std::tm& t);

// A path as the window can show it: the home folder ($HOME) as ~, and only
// the characters its letters have.
std::string shown_path(const std::filesystem::path& file, const char* home);

}  // namespace vorn
