// Text at a place of the screen: the cursor goes to the row and column, then
// the text is written there in the colour of the moment.
#pragma once

#include <string_view>

#include "machine/pc.hpp"

namespace vorn {

// With line_end false the cursor stays after the text, so that nothing
// scrolls when it ends the last row.
inline void print_at(PC& pc, int row, int column, std::string_view text, bool line_end = true) {
  pc.locate(row, column);
  pc.print_text(text, line_end);
}

}  // namespace vorn
