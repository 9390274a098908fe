// The high-score table "score.max": shown, a name entered, rewritten.
#include "screens/high_scores.hpp"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "machine/fatal.hpp"
#include "machine/pc.hpp"
#include "machine/records.hpp"
#include "screens/print_at.hpp"
#include "screens/session.hpp"

namespace vorn {

namespace {

constexpr std::size_t kNameLength = 11;

// One row of the table: " 1° NAME      1500 Punti", the score's last
// character in kScoreLastColumn.
void print_place(PC& pc, Language language, int place, const std::string& name, const std::string& score) {
  print_at(pc, place + 6, 7, " " + std::to_string(place), false);
  pc.print_text(say(language, "\xF8"), false);
  pc.print_text(" ", false);
  pc.print_text(name, false);
  pc.move_to_column(kScoreLastColumn + 1 - static_cast<int>(score.size()));
  pc.print_text(score, false);
  pc.move_to_column(29);
  pc.print_text(say(language, "Punti"));
}

}  // namespace

void enter_high_score(PC& pc, Session& s) {
  PlaceGuard g("SELEZ");
  // Places 1 to 5 of the file, and the new entry as place 6 until it is sorted in.
  std::array<std::string, 7> names, scores;

  pc.load_image_file("stever.grh", s.green_star);
  pc.clear_screen();
  pc.set_screen_mode(7);
  pc.set_color(14);
  print_at(pc, 5, 12, say(s.language, "Primi cinque posti:"));
  print_at(pc, 17, 9, " " + std::string(say(s.language, "Inserisci il tuo nome:")) + " ");
  print_at(pc, 19, 16, "...........");

  for (int y = 1; y <= 180; y += 23) {
    pc.put_image(1, y, s.green_star);
    pc.put_image(275, y, s.green_star);
  }
  for (int x = 46; x <= 240; x += 46) {
    pc.put_image(x, 1, s.green_star);
    pc.put_image(x, 162, s.green_star);
    pc.put_image(x, 93, s.green_star);
  }

  {
    RecordReader file(pc, "score.max");
    for (int place = 1; place <= kScorePlaces; ++place) {
      names[place] = file.item();
      scores[place] = file.item();
      pc.set_color(15 - place);
      print_place(pc, s.language, place, names[place], scores[place]);
    }
  }

  // The name: up to eleven characters from "0" to "z", so no quote, comma
  // or blank ever reaches the file.
  std::string name;
  // The characters typed and shown, one more than those kept after a twelfth.
  Int16 typed = 0;
  for (;;) {
    const int c = 15 + typed;
    print_at(pc, 19, c, "_");
    const std::string k = pc.wait_char();
    const unsigned char code = k.empty() ? 0 : static_cast<unsigned char>(k[0]);
    if (code == 8 && typed > 0) {
      name.pop_back();
      print_at(pc, 19, c, ".");
      --typed;
    }
    if (code == 13 && !name.empty()) break;
    if (code <= '/' || code >= '{') continue;
    print_at(pc, 19, c, std::string(1, static_cast<char>(code)));
    ++typed;
    if (typed < 12) {
      name += static_cast<char>(code);
    } else {
      // The twelfth shows until the cursor mark covers it, and is not kept.
      typed = static_cast<Int16>(kNameLength);
    }
  }
  print_at(pc, 19, 15 + typed, ".");

  names[6] = name;
  scores[6] = number_text(s.points);
  // Five bubble passes; an equal score is never passed, so the new one goes below it.
  for (int pass = 1; pass <= 5; ++pass) {
    for (int i = 1; i <= 5; ++i) {
      if (numeric_value(scores[i]) < numeric_value(scores[i + 1])) {
        std::swap(names[i], names[i + 1]);
        std::swap(scores[i], scores[i + 1]);
      }
    }
  }

  std::vector<std::vector<std::string>> records;
  for (int place = 1; place <= 5; ++place) records.push_back({names[place], scores[place]});
  write_records(pc, "score.max", records);
  pc.moment(SessionMoment::HighScore);
  for (int place = 1; place <= 5; ++place) {
    print_at(pc, place + 6, 7, std::string(26, ' '));
    pc.set_color(15 - place);
    print_place(pc, s.language, place, names[place], scores[place]);
  }

  pc.wait_char();
}

}  // namespace vorn
