// The main menu: the sound switch, the activity and the difficulty, each in
// its box; the arrows move the highlight, Enter changes the highlighted box,
// the space bar on the activity box starts it.
#include "screens/menu.hpp"

#include <string>

#include "machine/fatal.hpp"
#include "machine/keyboard.hpp"
#include "machine/pc.hpp"

namespace vorn {

namespace {

const std::string kBlock = "\xDB";  // █
std::string top_edge(int n) { return kBlock + std::string(n, '\xDF') + kBlock; }     // █▀▀█
std::string bottom_edge(int n) { return kBlock + std::string(n, '\xDC') + kBlock; }  // █▄▄█
std::string sides(int n) { return kBlock + std::string(n, ' ') + kBlock; }           // █  █

void print_at(PC& pc, int row, int column, std::string_view text, bool line_end = true) {
  pc.locate(row, column);
  pc.print_text(text, line_end);
}

// The frame of the box at column CO, RI rows below row 14, LUN cells wide
// inside; the inside of its middle row is left alone, so the value stays.
void box_frame(PC& pc, Int16 CO, Int16 RI, Int16 LUN) {
  print_at(pc, 14 + RI, CO, top_edge(LUN));
  print_at(pc, 15 + RI, CO, kBlock);
  print_at(pc, 15 + RI, CO + LUN + 1, kBlock);
  print_at(pc, 16 + RI, CO, bottom_edge(LUN));
}

void show_sound(PC& pc, Int16 SOU) {
  pc.set_color(SOU == 0 ? 14 : 13);
  print_at(pc, 15, 15, SOU == 0 ? "SI" : "NO");
}

void show_difficulty(PC& pc, Int16 DIF) {
  pc.set_color(DIF + 11);
  pc.locate(19, 25);
  pc.print_number(DIF);
}

// All three labels are seven cells wide, so each covers the one before.
void show_activity(PC& pc, Int16 TIP) {
  struct Label {
    int colour;
    const char* text;
  };
  static constexpr Label kLabels[] = {{15, "Partita"}, {14, "Istruz."}, {10, "F I N E"}};
  pc.set_color(kLabels[TIP].colour);
  print_at(pc, 15, 25, kLabels[TIP].text);
}

void click(PC& pc, Int16 SOU) {
  if (SOU == 0) pc.play_tune("L50O5b");
}

}  // namespace

void MENU(PC& pc, Int16& SOU, Int16& DIF, Int16& TIP, Image& STEROS, Image& STEVER, Int16& SBLA) {
  PlaceGuard g("MENU");
  Image GRAF(8000), STEGIA(600), STEARA(600);
  pc.load_image_file("graf.grh", GRAF);
  pc.load_image_file("steros.grh", STEROS);
  pc.load_image_file("stever.grh", STEVER);
  pc.load_image_file("stegia.grh", STEGIA);
  pc.load_image_file("steara.grh", STEARA);

  pc.clear_screen();
  pc.set_screen_mode(7);
  if (DIF == 0) DIF = 1;

  // The outer frame, in green; the last row is written without a line end,
  // so nothing scrolls.
  pc.set_color(2);
  print_at(pc, 1, 1, top_edge(38));
  for (int row = 2; row <= 24; ++row) print_at(pc, row, 1, sides(38), false);
  print_at(pc, 25, 1, bottom_edge(38), false);

  // The help line, with its key signs in yellow.
  pc.set_color(11);
  print_at(pc, 24, 2, "< >=Selez. <  >=Modifica <  >=Conferma", false);
  pc.set_color(14);
  print_at(pc, 24, 3, "\x1A", false);
  print_at(pc, 24, 14, "\x11\xD9", false);
  print_at(pc, 24, 28, "sp", false);

  pc.put_image(57, 15, GRAF);
  pc.put_image(11, 14, STEROS);
  pc.put_image(11, 48, STEVER);
  pc.put_image(266, 14, STEVER);
  pc.put_image(266, 48, STEROS);

  // The inner panel, in brown.
  pc.set_color(6);
  print_at(pc, 11, 3, top_edge(34));
  for (int row = 12; row <= 21; ++row) print_at(pc, row, 3, sides(34));
  print_at(pc, 22, 3, bottom_edge(34));
  pc.set_color(11);
  print_at(pc, 12, 16, "M  E  N  U");

  // The sound box highlighted, the activity and difficulty boxes not.
  for (int colour : {11, 12}) {
    pc.set_color(colour);
    const int column = colour == 11 ? 7 : 23;
    print_at(pc, 14, column, top_edge(10));
    print_at(pc, 15, column, sides(10));
    print_at(pc, 16, column, bottom_edge(10));
  }
  print_at(pc, 18, 12, top_edge(15));
  print_at(pc, 19, 12, sides(15));
  print_at(pc, 20, 12, bottom_edge(15));
  pc.put_image(32, 140, STEGIA);
  pc.put_image(240, 140, STEARA);

  pc.set_color(10);
  print_at(pc, 19, 14, "Difficolt\x85:");  // à
  print_at(pc, 15, 9, "Suono:");
  show_difficulty(pc, DIF);
  show_sound(pc, SOU);
  show_activity(pc, TIP == 1 ? 1 : 0);

  Int16 COT = 1, CO = 7, RI = 0, LUN = 10;
  // The entry tone plays on while the keys are read.
  if (SOU == 0 && SBLA == 0) pc.sound_tone(3000, 0.4f);

  for (;;) {
    // Nothing happens between polls, so waiting for the key is the same loop.
    const std::string X = pc.wait_key();
    const char R = X.back();

    if (R == 'M' || R == 'K' || R == 'H' || R == 'P') {
      // The old box goes back to light red, the next one lights up in light
      // cyan; column 28 is the mark that sends the step after the difficulty
      // box back to the sound box.
      COT = COT + 1;
      for (Int16 K : {Int16(2), Int16(15)}) {
        const Int16 KY = K == 2 ? 12 : 11;
        pc.set_color(KY);
        if (CO == 28) CO = 7, RI = 0, LUN = 10;
        box_frame(pc, CO, RI, LUN);
        if (K == 2) CO = CO + 16;
        if (CO > 23 && CO != 28) CO = 12, RI = 4, LUN = 15;
      }
      if (COT == 3) COT = 0;
    }

    if (X == keys::kEnter) {
      if (COT == 1) {
        SOU = SOU + 1;
        if (SOU == 2) SOU = 0;
        show_sound(pc, SOU);
        click(pc, SOU);
      } else if (COT == 2) {
        TIP = TIP + 1;
        if (TIP == 3) TIP = 0;
        show_activity(pc, TIP);
        click(pc, SOU);
      } else {
        DIF = DIF + 1;
        if (DIF == 4) DIF = 1;
        show_difficulty(pc, DIF);
        click(pc, SOU);
      }
    }

    if (X == keys::kSpace && COT == 2) return;
  }
}

}  // namespace vorn
