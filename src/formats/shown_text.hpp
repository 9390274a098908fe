// A player's or a file's text quoted in a message (a settings file's key, a
// script's line): whatever it holds, it reaches the terminal as text to
// read, never as a command to the terminal, and at a length one reads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn {

// No name or value a message needs to show is longer; the rest is cut.
inline constexpr std::size_t kMostShownCharacters = 80;

// The text as a message shows it: UTF-8 letters as they are; control
// characters (C0, DEL and U+0080 to U+009F) and bytes that are no UTF-8 as
// \xNN, and the backslash as \\, so that what is shown reads back to what
// was given; past `most` characters, cut, with "…".
std::string shown_text(std::string_view text, std::size_t most = kMostShownCharacters);

}  // namespace vorn
