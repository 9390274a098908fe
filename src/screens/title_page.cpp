// The title page: the big picture, the credits, a row of stars along each
// edge, the tune (or the voice), and a key to go on.
#include "screens/title_page.hpp"

#include <string>

#include "machine/fatal.hpp"
#include "machine/pc.hpp"
#include "screens/print_at.hpp"
#include "screens/session.hpp"

namespace vorn {

// The name shown over the picture (15 characters) and the line about this
// edition (49 characters).
constexpr Words kAuthor = "Il gioco VORN 2";
constexpr Words kCredit = "Nuova edizione per Linux del gioco DOS, in C++20.";

void show_title_page(PC& pc, Session& s) {
  PlaceGuard g("PRESENTA");
  Image picture(28000);
  pc.load_image_file("pres.grh", picture);
  pc.load_image_file("steros.grh", s.red_star);

  pc.clear_screen();
  pc.set_screen_mode(8);
  pc.put_image(18, 50, picture);
  pc.set_color(10);
  print_at(pc, 5, 33, say(s.language, kAuthor));
  pc.set_color(14);
  print_at(pc, 7, 33, say(s.language, "P R E S E N T A"));
  pc.set_color(10);
  print_at(pc, 21, 18, say(s.language, kCredit));
  for (int x = 1; x <= 600; x += 42) {
    pc.put_image(x, 1, s.red_star);
    pc.put_image(x, 170, s.red_star);
  }

  if (!s.uses_blaster())
    pc.play_tune("L15ceg>c");
  else
    pc.run_command(s.voice_player + " presen");

  // A key typed during the tune waits in the queue and ends this at once.
  pc.wait_key();
}

}  // namespace vorn
