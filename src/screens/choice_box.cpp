/*
 * Draws a framed menu with its key help, runs a highlight over the options and keeps the answer in
 * a one-number file. read_option supplies a start within range, choose_option returns the index
 * picked, and write_option stores it for the next time. choose_option draws only the labels the
 * highlight touches, so the others must already be on the screen.
 */
#include "screens/choice_box.hpp"

#include "machine/keyboard.hpp"
#include "machine/pc.hpp"
#include "machine/records.hpp"

namespace vorn {

namespace {

const std::string kDouble19(19, '\xCD');  // ═

void print_at(PC& pc, int row, int column, std::string_view text) {
  pc.locate(row, column);
  pc.print_text(text);
}

int label_row(Int16 option) { return 2 * option + 8; }

}  // namespace

void draw_choice_box(PC& pc, int top, int bottom) {
  print_at(pc, top, 32, "\xC9" + kDouble19 + "\xBB");  // ╔═╗
  for (int row = top + 1; row < bottom; ++row) {
    print_at(pc, row, 32, "\xBA");  // ║
    print_at(pc, row, 52, "\xBA");
  }
  print_at(pc, bottom, 32, "\xC8" + kDouble19 + "\xBC");  // ╚═╝
}

void draw_choice_help(PC& pc) {
  draw_choice_box(pc, 16, 22);
  pc.set_color(14);
  print_at(pc, 18, 34, "<  o  >=seleziona");
  print_at(pc, 20, 36, "<  >=conferma");
  // The arrows and the Enter sign go into the blanks left between the angle brackets, which is why
  // they are printed after the text, in their own colour.
  pc.set_color(10);
  print_at(pc, 18, 35, "\x18");      // arrow up
  print_at(pc, 18, 39, "\x19");      // arrow down
  print_at(pc, 20, 37, "\x11\xD9");  // the Enter sign
}

Int16 choose_option(PC& pc, std::span<const std::string> labels, Int16 first, Int16 start) {
  const Int16 last = static_cast<Int16>(labels.size() - 1);
  Int16 option = start;
  pc.set_color(1, 15);
  print_at(pc, label_row(option), 34, labels[option]);
  for (;;) {
    // Nothing happens between polls, so waiting for the key is the same loop.
    const std::string k = pc.wait_key();
    // Arrow keys end in their scan code, P for down and H for up, so a typed capital acts the
    // same. k must not be empty.
    const char t = k.back();
    if (t == 'P' || t == 'H') {
      pc.set_color(15, 0);
      print_at(pc, label_row(option), 34, labels[option]);
      // The highlight stops at first and last without wrapping; there the same label is just drawn
      // again.
      if (t == 'P' && option < last) ++option;
      if (t == 'H' && option > first) --option;
      pc.set_color(1, 15);
      print_at(pc, label_row(option), 34, labels[option]);
    }
    if (k == keys::kEnter) return option;
  }
}

Int16 read_option(PC& pc, std::string_view file, Int16 lo, Int16 hi) {
  RecordReader reader(pc, file);
  const double v = round_half_even(numeric_value(reader.item()));
  // Written as a negation so that NaN also lands on lo. With options 1 to 3, 0 gives 1, 2.5 rounds
  // to 2 and 7 gives 3.
  if (!(v >= lo)) return lo;
  if (v > hi) return hi;
  return to_int16(v);
}

void write_option(PC& pc, std::string_view file, Int16 value) { write_records(pc, file, {{number_text(value)}}); }

}  // namespace vorn
