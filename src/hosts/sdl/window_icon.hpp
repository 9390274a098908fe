// The window's icon: the one the desktop shows for the game, the largest of
// the sizes installed in the icon theme beside the game's data.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

struct SDL_Window;

namespace vorn {

// Where the icon of `size` pixels is installed for data in `data_dir`
// (<prefix>/share/vorn beside <prefix>/share/icons, as in the build tree).
std::filesystem::path installed_icon(const std::filesystem::path& data_dir, int size);

// Gives the window the first icon of `candidates` that reads as a PNG; false
// when none does (the window keeps the desktop's generic icon).
bool set_window_icon(SDL_Window* window, const std::vector<std::filesystem::path>& candidates);

}  // namespace vorn
