// The title page: the big picture, the credits, a row of stars along each
// edge, the tune (or the voice), and a key to go on.
#include "screens/title_page.hpp"

#include <string>

#include "machine/fatal.hpp"
#include "machine/pc.hpp"
#include "screens/program.hpp"

namespace vorn {

// The name shown over the picture (15 characters) and the line about this
// edition (49 characters).
constexpr std::string_view kAuthor = "Il gioco VORN 2";
constexpr std::string_view kCredit = "Nuova edizione per Linux del gioco DOS, in C++20.";
static_assert(kAuthor.size() == 15 && kCredit.size() == 49);

void PRESENTA(PC& pc, Image& STEROS, Int16& SBLA) {
  PlaceGuard g("PRESENTA");
  Image PRES(28000);
  pc.load_image_file("pres.grh", PRES);
  pc.load_image_file("steros.grh", STEROS);

  pc.clear_screen();
  pc.set_screen_mode(8);
  pc.put_image(18, 50, PRES);
  pc.set_color(10);
  pc.locate(5, 33);
  pc.print_text(kAuthor);
  pc.set_color(14);
  pc.locate(7, 33);
  pc.print_text("P R E S E N T A");
  pc.set_color(10);
  pc.locate(21, 18);
  pc.print_text(kCredit);
  for (Int16 T = 1; T <= 600; T += 42) {
    pc.put_image(T, 1, STEROS);
    pc.put_image(T, 170, STEROS);
  }

  if (SBLA == 0)
    pc.play_tune("L15ceg>c");
  else
    pc.run_command(SCHEDA + " presen");

  // A key typed during the tune waits in the queue and ends this at once.
  pc.wait_key();
}

}  // namespace vorn
