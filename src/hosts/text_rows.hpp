// What a text screen leaves behind in the terminal vorn was started from.
#pragma once

#include <cstdio>
#include <string>

#include "machine/screen.hpp"

namespace vorn {

// The non-blank rows of a text-mode screen, trailing blanks trimmed, in
// UTF-8; with ansi, blinking cells blink in their colour. Nothing for the
// graphics modes.
std::string text_rows(const Screen& screen, bool ansi);

// text_rows to out, with the colours when out is a terminal.
void print_text_rows(const Screen& screen, std::FILE* out);

}  // namespace vorn
