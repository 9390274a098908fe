// The victory screen, drawn over the game's last picture: the score, the
// question whether to go on with it, and a siren (or the voice) until the
// player answers S or N.
#include "screens/victory.hpp"

#include <string>

#include "machine/fatal.hpp"
#include "machine/image.hpp"
#include "machine/pc.hpp"
#include "screens/print_at.hpp"
#include "screens/session.hpp"

namespace vorn {

namespace {

std::string lower_case(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

void show_victory(PC& pc, Session& s) {
  PlaceGuard g("VITTOR");
  pc.moment(SessionMoment::Victory);
  Image frame(600);
  pc.load_image_file("pros.grh", frame);

  for (int row = 6; row <= 17; ++row) print_at(pc, row, 10, std::string(58, ' '));
  for (float left = 70; left <= 550; left += 42) {  // counted in single precision
    pc.put_image(to_int16(left), 20, frame);
    pc.put_image(to_int16(left), 140, frame);
  }
  for (float top = 44; top <= 140; top += 24) {
    pc.put_image(70, to_int16(top), frame);
    pc.put_image(532, to_int16(top), frame);
  }

  // The first two lines keep the colour the game left.
  const Language l = s.language;
  print_at(pc, 8, 19, say(l, "Sei stato molto abile a completare gioco con"));
  pc.locate(9, 18);
  pc.print_number(s.points, false);
  pc.print_text(say(l, "punti."));
  const std::string stars(33, '*');
  const std::string hollow = "*" + std::string(31, ' ') + "*";
  pc.set_color(10);
  print_at(pc, 11, 25, stars);
  print_at(pc, 12, 25, hollow);
  print_at(pc, 13, 25, hollow);
  print_at(pc, 14, 25, stars);
  pc.set_color(14);
  print_at(pc, 12, 29, say(l, "Vuoi continuare a giocare"));
  print_at(pc, 13, 27, say(l, "conservando questo punteggio?"));
  pc.set_color(10);
  print_at(pc, 15, 36, "***********");
  print_at(pc, 16, 36, say(l, "*  i /  o *"));
  print_at(pc, 17, 36, "***********");
  pc.set_color(14);
  const Words yes = "S", no = "N";
  print_at(pc, 16, 38, say(l, yes));
  print_at(pc, 16, 43, say(l, no));
  // The language's answer letters, and the Italian ones in every language.
  const std::string yes_key = lower_case(std::string(say(l, yes))), no_key = lower_case(std::string(say(l, no)));

  // The siren's pitch and its step, how often it has reached the top, and
  // whether the voice has been played.
  Int16 siren_hz = 0, siren_step = 0, siren_peaks = 0;
  bool voice_played = false;
  for (;;) {
    const bool siren = siren_peaks < 10 && !s.uses_blaster();
    const bool voice = s.uses_blaster() && !voice_played;
    // While the siren sounds its tones pace the loop; after it, and once the
    // voice has been heard, the loop only waits for the answer.
    const std::string key = siren || voice ? pc.read_key() : pc.wait_key();
    s.victory_answer = lower_case(key);
    if (s.victory_answer == yes_key) s.victory_answer = "s";
    if (s.victory_answer == no_key) s.victory_answer = "n";
    if (s.victory_answer == "s" || s.victory_answer == "n") return;
    if (siren) {
      siren_hz = siren_hz + siren_step;
      if (siren_hz > 2500) {
        siren_hz = 2500;
        siren_step = static_cast<Int16>(-whole_part(pc.random_unit() * 400.0f) - 100);
        siren_peaks = siren_peaks + 1;
      }
      if (siren_hz < 200) {
        siren_hz = 200;
        siren_step = static_cast<Int16>(whole_part(pc.random_unit() * 400.0f) + 100);
      }
      pc.sound_tone(siren_hz, 0.5f);
    }
    if (voice) {
      pc.run_command(s.voice_player + " vittor");
      voice_played = true;
    }
  }
}

}  // namespace vorn
