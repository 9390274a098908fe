// The high-score table "score.max": shown, a name entered, rewritten.
#include "screens/high_scores.hpp"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "machine/fatal.hpp"
#include "machine/pc.hpp"
#include "machine/records.hpp"

namespace vorn {

namespace {

constexpr std::size_t kNameLength = 11;

// One row of the table: " 1° NAME      1500 Punti", the score's last
// character in column 27.
void print_place(PC& pc, int N, const std::string& name, const std::string& score) {
  pc.locate(N + 6, 7);
  pc.print_text(" " + std::to_string(N), false);
  pc.print_text("\xF8 ", false);
  pc.print_text(name, false);
  pc.move_to_column(28 - static_cast<int>(score.size()));
  pc.print_text(score, false);
  pc.move_to_column(29);
  pc.print_text("Punti");
}

}  // namespace

void SELEZ(PC& pc, Int16& PUNTI, Image& STEVER, Int16& /*SBLA*/) {
  PlaceGuard g("SELEZ");
  std::array<std::string, 7> NOME, SCORE;

  pc.load_image_file("stever.grh", STEVER);
  pc.clear_screen();
  pc.set_screen_mode(7);
  pc.set_color(14);
  pc.locate(5, 12);
  pc.print_text("Primi cinque posti:");
  pc.locate(17, 9);
  pc.print_text(" Inserisci il tuo nome: ");
  pc.locate(19, 16);
  pc.print_text("...........");

  for (int y = 1; y <= 180; y += 23) {
    pc.put_image(1, y, STEVER);
    pc.put_image(275, y, STEVER);
  }
  for (int x = 46; x <= 240; x += 46) {
    pc.put_image(x, 1, STEVER);
    pc.put_image(x, 162, STEVER);
    pc.put_image(x, 93, STEVER);
  }

  {
    RecordReader file(pc, "score.max");
    for (int N = 1; N <= 5; ++N) {
      NOME[N] = file.item();
      SCORE[N] = file.item();
      pc.set_color(15 - N);
      print_place(pc, N, NOME[N], SCORE[N]);
    }
  }

  // The name: up to eleven characters from "0" to "z", so no quote, comma
  // or blank ever reaches the file.
  std::string SOM;
  Int16 L = 0;
  for (;;) {
    const int c = 15 + L;
    pc.locate(19, c);
    pc.print_text("_");
    const std::string k = pc.wait_char();
    const unsigned char code = k.empty() ? 0 : static_cast<unsigned char>(k[0]);
    if (code == 8 && L > 0) {
      SOM.pop_back();
      pc.locate(19, c);
      pc.print_text(".");
      --L;
    }
    if (code == 13 && !SOM.empty()) break;
    if (code <= '/' || code >= '{') continue;
    pc.locate(19, c);
    pc.print_text(std::string(1, static_cast<char>(code)));
    ++L;
    if (L < 12) {
      SOM += static_cast<char>(code);
    } else {
      // The twelfth shows until the cursor mark covers it, and is not kept.
      L = static_cast<Int16>(kNameLength);
    }
  }
  pc.locate(19, 15 + L);
  pc.print_text(".");

  NOME[6] = SOM;
  SCORE[6] = number_text(PUNTI);
  // Five bubble passes; an equal score is never passed, so the new one goes below it.
  for (int pass = 1; pass <= 5; ++pass) {
    for (int i = 1; i <= 5; ++i) {
      if (numeric_value(SCORE[i]) < numeric_value(SCORE[i + 1])) {
        std::swap(NOME[i], NOME[i + 1]);
        std::swap(SCORE[i], SCORE[i + 1]);
      }
    }
  }

  std::vector<std::vector<std::string>> records;
  for (int N = 1; N <= 5; ++N) records.push_back({NOME[N], SCORE[N]});
  write_records(pc, "score.max", records);
  for (int N = 1; N <= 5; ++N) {
    pc.locate(N + 6, 7);
    pc.print_text(std::string(26, ' '));
    pc.set_color(15 - N);
    print_place(pc, N, NOME[N], SCORE[N]);
  }

  pc.wait_char();
}

}  // namespace vorn
