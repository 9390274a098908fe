#include "screens/choice_screen.hpp"

#include "machine/keyboard.hpp"
#include "machine/pc.hpp"
#include "machine/records.hpp"
#include "screens/print_at.hpp"

namespace vorn {

namespace {

const std::string kDouble19(19, '\xCD');  // ═

int label_row(Int16 option) { return 2 * option + 8; }

// A box of columns 32 to 52: top edge on row top, bottom edge on row bottom.
void draw_box(PC& pc, int top, int bottom) {
  print_at(pc, top, 32, "\xC9" + kDouble19 + "\xBB");  // ╔═╗
  for (int row = top + 1; row < bottom; ++row) {
    print_at(pc, row, 32, "\xBA");  // ║
    print_at(pc, row, 52, "\xBA");
  }
  print_at(pc, bottom, 32, "\xC8" + kDouble19 + "\xBC");  // ╚═╝
}

// The lower box with its two help lines (the up and down arrows, the Enter sign).
void draw_help(PC& pc, Language language) {
  draw_box(pc, 16, 22);
  pc.set_color(14);
  print_at(pc, 18, 34, say(language, "<  o  >=seleziona"));
  print_at(pc, 20, 36, say(language, "<  >=conferma"));
  pc.set_color(10);
  print_at(pc, 18, 35, "\x18");      // arrow up
  print_at(pc, 18, 39, "\x19");      // arrow down
  print_at(pc, 20, 37, "\x11\xD9");  // the Enter sign
}

// Highlights labels[start] and moves the highlight until Enter; returns the
// index chosen.
Int16 choose_option(PC& pc, std::span<const std::string> labels, Int16 first, Int16 start) {
  const Int16 last = static_cast<Int16>(labels.size() - 1);
  Int16 option = start;
  pc.set_color(1, 15);
  print_at(pc, label_row(option), 34, labels[option]);
  for (;;) {
    // Nothing happens between polls, so waiting for the key is the same loop.
    const std::string k = pc.wait_key();
    const char t = k.back();
    if (t == 'P' || t == 'H') {
      pc.set_color(15, 0);
      print_at(pc, label_row(option), 34, labels[option]);
      if (t == 'P' && option < last) ++option;
      if (t == 'H' && option > first) --option;
      pc.set_color(1, 15);
      print_at(pc, label_row(option), 34, labels[option]);
    }
    if (k == keys::kEnter) return option;
  }
}

}  // namespace

Int16 ask_choice(PC& pc, const ChoiceScreen& question) {
  pc.set_color(14, 0);
  print_at(pc, question.box_top - 2, question.title_column, question.title);
  pc.set_color(15);
  draw_box(pc, question.box_top, 14);
  for (std::size_t i = static_cast<std::size_t>(question.first); i < question.labels.size(); ++i)
    print_at(pc, label_row(static_cast<Int16>(i)), 34, question.labels[i]);
  draw_help(pc, question.language);

  const Int16 chosen = choose_option(pc, question.labels, question.first, remembered_choice(pc, question));
  // The file is rewritten as its one quoted number: quote, blank, digit, quote, CR, LF.
  write_records(pc, question.file, {{number_text(chosen)}});
  return chosen;
}

Int16 remembered_choice(PC& pc, const ChoiceScreen& question) {
  const auto lo = static_cast<double>(question.first);
  const auto hi = static_cast<double>(question.labels.size() - 1);
  RecordReader reader(pc, question.file);
  const double v = round_half_even(numeric_value(reader.item()));
  if (!(v >= lo)) return question.first;
  if (v > hi) return static_cast<Int16>(hi);
  return to_int16(v);
}

}  // namespace vorn
