// The player's own folders as the desktop names them in
// $XDG_CONFIG_HOME/user-dirs.dirs (written by xdg-user-dirs in the
// player's language: ~/Bilder, ~/Immagini, ...).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vorn {

// The folder a user-dirs.dirs text gives `key` (e.g. "XDG_PICTURES_DIR"):
// the last line KEY="value" with a value that is an absolute path or starts
// with $HOME/, $HOME replaced by `home`. The text is never run as a shell
// would: any other $, a backquote, a relative path or a value that is the
// home folder itself (which means "no such folder") gives nothing.
std::optional<std::filesystem::path> user_dir_from_text(std::string_view text, std::string_view key,
                                                        std::string_view home);

// The same read from $XDG_CONFIG_HOME/user-dirs.dirs, or
// ~/.config/user-dirs.dirs; nothing when the file is missing, is not a
// regular file or cannot be read.
std::optional<std::filesystem::path> user_dir(std::string_view key, const char* xdg_config_home, const char* home);

}  // namespace vorn
