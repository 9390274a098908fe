/*
 * Builds one UTF-8 string from the screen and writes it in one go. Rows with nothing on them are
 * dropped, so the gaps between rows close up.
 */
#include "hosts/text_rows.hpp"

#include <unistd.h>

#include "formats/code_page.hpp"

namespace vorn {

namespace {

bool blank(const Cell& c) { return c.ch == ' ' || c.ch == 0 || c.ch == 255; }

// The PC's colours in the terminal's order (red and blue swap places).
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::string text_rows(const Screen& s, bool ansi) {
  std::string out;
  if (s.graphics()) return out;
  for (int r = 1; r <= Screen::kRows; ++r) {
    int last = 0;
    for (int c = 1; c <= s.columns(); ++c)
      if (!blank(s.cell(r, c))) last = c;
    if (last == 0) continue;
    for (int c = 1; c <= last; ++c) {
      const Cell& cell = s.cell(r, c);
      const bool colour = ansi && cell.blink;
      if (colour) {
        const int fg = cell.fg & 15;
        // Bright colours 8 to 15 use the terminal's 90s: fg 12 gives 90 + kAnsi[4] = 91, bright
        // red.
        out += "\x1b[5;" + std::to_string((fg > 7 ? 90 : 30) + kAnsi[fg & 7]) + "m";
      }
      out += cp437_utf8(cell.ch);
      if (colour) out += "\x1b[0m";
    }
    out += '\n';
  }
  return out;
}

void print_text_rows(const Screen& screen, std::FILE* out) {
  // Output sent to a file or a pipe gets no escape codes.
  const std::string text = text_rows(screen, ::isatty(::fileno(out)) == 1);
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
}

}  // namespace vorn
