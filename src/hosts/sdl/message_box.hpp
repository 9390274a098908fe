// A message for a player who started vorn from the desktop, with no terminal to read.
#pragma once

#include <chrono>
#include <string>

namespace vorn {

// Shows the message in a box where there is a display, until OK or for
// `most` at the longest; without a display it does nothing (the caller has
// said it on stderr too). The box lives in a process of its own that ends
// with vorn however vorn ends, so none is ever left standing.
void show_message_box(const std::string& title, const std::string& text,
                      std::chrono::milliseconds most = std::chrono::seconds(10));

}  // namespace vorn
