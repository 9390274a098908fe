// What the processor and sound choices share: the double-line boxes, the
// help box, the highlight that runs over the options, and the one-number
// record file that remembers the choice.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "machine/numeric.hpp"

namespace vorn {
class PC;

// A box of columns 32 to 52: top edge on row top, bottom edge on row bottom.
void draw_choice_box(PC& pc, int top, int bottom);

// The lower box with its two help lines (the up and down arrows, the Enter sign).
void draw_choice_help(PC& pc);

// Highlights labels[start] and moves the highlight with the up and down
// arrows until Enter; returns the index chosen. labels[i] stands at row
// 2 * i + 8, column 34; indices below first are not options.
Int16 choose_option(PC& pc, std::span<const std::string> labels, Int16 first, Int16 start);

// The number stored in a one-record file, as the nearest option from lo to hi
// (a value outside them, or a text reading as no number, would leave the
// highlight on nothing).
Int16 read_option(PC& pc, std::string_view file, Int16 lo, Int16 hi);

// Rewrites the file as its one quoted number: quote, blank, digit, quote, CR, LF.
void write_option(PC& pc, std::string_view file, Int16 value);

}  // namespace vorn
