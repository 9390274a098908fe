// A question of the start-up: its title over a double-line box of options,
// the help box under it, a highlight that the up and down arrows move until
// Enter, and the answer remembered in a one-number record file.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "machine/numeric.hpp"
#include "texts/words.hpp"

namespace vorn {
class PC;

struct ChoiceScreen {
  // In yellow, two rows over the box, from this column.
  std::string_view title;
  int title_column = 0;
  // The box's top edge; its bottom edge is on row 14.
  int box_top = 0;
  // labels[i] stands at row 2 * i + 8, column 34; those below first are no
  // options, and are not shown.
  std::span<const std::string> labels;
  Int16 first = 0;
  // The record file that remembers the answer.
  std::string_view file;
  // The language of the help box.
  Language language = Language::Italian;
};

// Shows the question with the remembered answer highlighted, lets the player
// choose, remembers the answer and returns it (an index of labels).
Int16 ask_choice(PC& pc, const ChoiceScreen& question);

// The remembered answer without asking: the nearest option to the number
// in the file (a value outside the options, or a text reading as no number,
// would leave the highlight on nothing).
Int16 remembered_choice(PC& pc, const ChoiceScreen& question);

}  // namespace vorn
