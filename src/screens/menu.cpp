// The main menu: the sound switch, the activity and the difficulty, each in
// its box; the arrows move the highlight, Enter changes the highlighted box,
// the space bar on the activity box starts it.
#include "screens/menu.hpp"

#include <algorithm>
#include <string>

#include "machine/fatal.hpp"
#include "machine/keyboard.hpp"
#include "machine/pc.hpp"
#include "screens/print_at.hpp"
#include "screens/session.hpp"

namespace vorn {

namespace {

const std::string kBlock = "\xDB";  // █
std::string top_edge(int n) { return kBlock + std::string(n, '\xDF') + kBlock; }     // █▀▀█
std::string bottom_edge(int n) { return kBlock + std::string(n, '\xDC') + kBlock; }  // █▄▄█
std::string sides(int n) { return kBlock + std::string(n, ' ') + kBlock; }           // █  █

// The frame of the box at the given column, rows_below rows under row 14,
// width cells wide inside; the inside of its middle row is left alone, so the
// value stays.
void box_frame(PC& pc, Int16 column, Int16 rows_below, Int16 width) {
  print_at(pc, 14 + rows_below, column, top_edge(width));
  print_at(pc, 15 + rows_below, column, kBlock);
  print_at(pc, 15 + rows_below, column + width + 1, kBlock);
  print_at(pc, 16 + rows_below, column, bottom_edge(width));
}

// "on" and "off" are drawn as wide as the wider of them, so each covers the other.
void show_sound(PC& pc, Language language, bool sound_on) {
  const Words on = "SI", off = "NO";
  const std::size_t width = std::max(say(language, on).size(), say(language, off).size());
  pc.set_color(sound_on ? 14 : 13);
  print_at(pc, 15, 15, say_padded(language, sound_on ? on : off, width));
}

void show_difficulty(PC& pc, Int16 difficulty) {
  pc.set_color(difficulty + 11);
  pc.locate(19, 25);
  pc.print_number(difficulty);
}

// The three labels are drawn as wide as the widest (seven cells in Italian),
// so each covers the one before.
void show_activity(PC& pc, Language language, Activity activity) {
  struct Label {
    int colour;
    Words text;
  };
  static constexpr Label kLabels[] = {{15, "Partita"}, {14, "Istruz."}, {10, "F I N E"}};
  std::size_t width = 0;
  for (const Label& label : kLabels) width = std::max(width, say(language, label.text).size());
  const Label& label = kLabels[static_cast<int>(activity)];
  pc.set_color(label.colour);
  print_at(pc, 15, 25, say_padded(language, label.text, width));
}

void click(PC& pc, bool sound_on) {
  if (sound_on) pc.play_tune("L50O5b");
}

// The highlighted box, in the order the arrows visit them: sound, activity,
// difficulty, then sound again.
enum Box : Int16 { kDifficultyBox = 0, kSoundBox = 1, kActivityBox = 2 };

// A column no box has: the highlight stands on the difficulty box, and its
// next step goes back to the sound box.
constexpr Int16 kBackToSound = 28;

}  // namespace

void show_menu(PC& pc, Session& s) {
  PlaceGuard g("MENU");
  Image title(8000), yellow_star(600), orange_star(600);
  pc.load_image_file("graf.grh", title);
  pc.load_image_file("steros.grh", s.red_star);
  pc.load_image_file("stever.grh", s.green_star);
  pc.load_image_file("stegia.grh", yellow_star);
  pc.load_image_file("steara.grh", orange_star);

  pc.clear_screen();
  pc.set_screen_mode(7);
  if (s.difficulty == 0) s.difficulty = 1;

  // The outer frame, in green; the last row is written without a line end,
  // so nothing scrolls.
  pc.set_color(2);
  print_at(pc, 1, 1, top_edge(38));
  for (int row = 2; row <= 24; ++row) print_at(pc, row, 1, sides(38), false);
  print_at(pc, 25, 1, bottom_edge(38), false);

  // The help line, with its key signs in yellow.
  pc.set_color(11);
  print_at(pc, 24, 2, say(s.language, "< >=Selez. <  >=Modifica <  >=Conferma"), false);
  pc.set_color(14);
  print_at(pc, 24, 3, "\x1A", false);
  print_at(pc, 24, 14, "\x11\xD9", false);
  print_at(pc, 24, 28, "sp", false);

  pc.put_image(57, 15, title);
  pc.put_image(11, 14, s.red_star);
  pc.put_image(11, 48, s.green_star);
  pc.put_image(266, 14, s.green_star);
  pc.put_image(266, 48, s.red_star);

  // The inner panel, in brown.
  pc.set_color(6);
  print_at(pc, 11, 3, top_edge(34));
  for (int row = 12; row <= 21; ++row) print_at(pc, row, 3, sides(34));
  print_at(pc, 22, 3, bottom_edge(34));
  pc.set_color(11);
  print_at(pc, 12, 16, say(s.language, "M  E  N  U"));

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
  pc.put_image(32, 140, yellow_star);
  pc.put_image(240, 140, orange_star);

  pc.set_color(10);
  print_at(pc, 19, 14, say(s.language, "Difficolt\x85:"));  // à
  print_at(pc, 15, 9, say(s.language, "Suono:"));
  show_difficulty(pc, s.difficulty);
  show_sound(pc, s.language, s.sound_on);
  show_activity(pc, s.language, s.activity == Activity::Instructions ? Activity::Instructions : Activity::Game);

  // The highlighted box and the frame it has: its column, its rows below row
  // 14 and its inner width.
  Int16 box = kSoundBox, column = 7, rows_below = 0, width = 10;
  // The entry tone plays on while the keys are read.
  if (s.speaker_sounds()) pc.sound_tone(3000, 0.4f);

  for (;;) {
    // Nothing happens between polls, so waiting for the key is the same loop.
    const std::string key = pc.wait_key();
    const char last = key.back();

    if (last == 'M' || last == 'K' || last == 'H' || last == 'P') {
      // The old box goes back to light red, the next one lights up in light
      // cyan; every arrow steps the same way.
      box = static_cast<Int16>(box + 1);
      for (bool lighting : {false, true}) {
        pc.set_color(lighting ? 11 : 12);
        if (column == kBackToSound) column = 7, rows_below = 0, width = 10;
        box_frame(pc, column, rows_below, width);
        if (!lighting) column = static_cast<Int16>(column + 16);
        if (column > 23 && column != kBackToSound) column = 12, rows_below = 4, width = 15;
      }
      if (box == 3) box = kDifficultyBox;
    }

    if (key == keys::kEnter) {
      if (box == kSoundBox) {
        s.sound_on = !s.sound_on;
        show_sound(pc, s.language, s.sound_on);
        click(pc, s.sound_on);
      } else if (box == kActivityBox) {
        s.activity = static_cast<Activity>((static_cast<int>(s.activity) + 1) % 3);
        show_activity(pc, s.language, s.activity);
        click(pc, s.sound_on);
      } else {
        s.difficulty = static_cast<Int16>(s.difficulty + 1);
        if (s.difficulty == 4) s.difficulty = 1;
        show_difficulty(pc, s.difficulty);
        click(pc, s.sound_on);
      }
    }

    if (key == keys::kSpace && box == kActivityBox) return;
  }
}

}  // namespace vorn
