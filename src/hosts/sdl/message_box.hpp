// A message for a player who started vorn from the desktop, with no terminal to read.
#pragma once

#include <string>

namespace vorn {

// Shows the message in a box where there is a display, and waits for OK;
// without one it does nothing (the caller has said it on stderr too).
void show_message_box(const std::string& title, const std::string& text);

}  // namespace vorn
