// The victory screen, drawn over the game's last picture: the score, the
// question whether to go on with it, and a siren (or the voice) until the
// player answers S or N.
#include "screens/victory.hpp"

#include <string>

#include "machine/fatal.hpp"
#include "machine/image.hpp"
#include "machine/pc.hpp"
#include "screens/program.hpp"

namespace vorn {

namespace {

void print_at(PC& pc, int row, int column, std::string_view text) {
  pc.locate(row, column);
  pc.print_text(text);
}

std::string lower_case(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

void VITTOR(PC& pc, Int16& PUNTI, std::string& CON, Int16& SBLA) {
  PlaceGuard g("VITTOR");
  Image CORN(600);
  pc.load_image_file("pros.grh", CORN);

  for (int J = 6; J <= 17; ++J) print_at(pc, J, 10, std::string(58, ' '));
  for (float X = 70; X <= 550; X += 42) {
    pc.put_image(to_int16(X), 20, CORN);
    pc.put_image(to_int16(X), 140, CORN);
  }
  for (float Y = 44; Y <= 140; Y += 24) {
    pc.put_image(70, to_int16(Y), CORN);
    pc.put_image(532, to_int16(Y), CORN);
  }

  // The first two lines keep the colour the game left.
  print_at(pc, 8, 19, "Sei stato molto abile a completare gioco con");
  pc.locate(9, 18);
  pc.print_number(PUNTI, false);
  pc.print_text("punti.");
  const std::string stars(33, '*');
  const std::string hollow = "*" + std::string(31, ' ') + "*";
  pc.set_color(10);
  print_at(pc, 11, 25, stars);
  print_at(pc, 12, 25, hollow);
  print_at(pc, 13, 25, hollow);
  print_at(pc, 14, 25, stars);
  pc.set_color(14);
  print_at(pc, 12, 29, "Vuoi continuare a giocare");
  print_at(pc, 13, 27, "conservando questo punteggio?");
  pc.set_color(10);
  print_at(pc, 15, 36, "***********");
  print_at(pc, 16, 36, "*  i /  o *");
  print_at(pc, 17, 36, "***********");
  pc.set_color(14);
  print_at(pc, 16, 38, "S");
  print_at(pc, 16, 43, "N");

  Int16 S = 0, MZ = 0, ESCL = 0, FX = 0;
  for (;;) {
    const bool siren = ESCL < 10 && SBLA == 0;
    const bool voice = SBLA > 0 && FX == 0;
    // While the siren sounds its tones pace the loop; after it, and once the
    // voice has been heard, the loop only waits for the answer.
    const std::string X = siren || voice ? pc.read_key() : pc.wait_key();
    CON = lower_case(X);
    if (CON == "s" || CON == "n") return;
    if (siren) {
      S = S + MZ;
      if (S > 2500) {
        S = 2500;
        MZ = static_cast<Int16>(-whole_part(pc.random_unit() * 400.0f) - 100);
        ESCL = ESCL + 1;
      }
      if (S < 200) {
        S = 200;
        MZ = static_cast<Int16>(whole_part(pc.random_unit() * 400.0f) + 100);
      }
      pc.sound_tone(S, 0.5f);
    }
    if (voice) {
      pc.run_command(SCHEDA + " vittor");
      FX = 1;
    }
  }
}

}  // namespace vorn
