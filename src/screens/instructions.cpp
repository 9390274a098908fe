// The instructions: two pages inside a frame of stars, and a small light
// that now and then flashes somewhere on the screen.
#include "screens/instructions.hpp"

#include <string>

#include "machine/fatal.hpp"
#include "machine/image.hpp"
#include "machine/keyboard.hpp"
#include "machine/pc.hpp"
#include "screens/program.hpp"

namespace vorn {

namespace {

void print_at(PC& pc, int row, int column, std::string_view text, bool line_end = true) {
  pc.locate(row, column);
  pc.print_text(text, line_end);
}

Int16 random_below(PC& pc, int n) { return static_cast<Int16>(whole_part(pc.random_unit() * float(n))); }

char last_char(const std::string& key) { return key.empty() ? '\0' : key.back(); }

void page_1(PC& pc) {
  static constexpr const char* kLines[] = {
      "Devi riuscire a  sistemare", "sei  oggetti  tutti  dello", "stesso  tipo   durante  il",
      "percorso che essi  seguono", "da  una  parte   all'altra", "dello schermo.",
      "Per cambiare  gli  oggetti", "all'interno dei  riquadri,", "devi utilizzare le  frecce",
      "(  o  ) per  la  selezione", "del   riquadro  e   quindi", "<     >  per  cambiare  il",
      "simbolo.",
  };
  pc.set_color(11);
  print_at(pc, 5, 11, "I S T R U Z I O N I:");
  int row = 7;
  for (const char* line : kLines) print_at(pc, row++, 8, line);
  pc.set_color(10);
  print_at(pc, 16, 9, "\x18");
  print_at(pc, 16, 13, "\x19");
  print_at(pc, 18, 9, "invio");
  pc.set_color(15);
  print_at(pc, 21, 8, "<   >=continua  <   >=menu");
  pc.set_color(10);
  print_at(pc, 21, 9, "Pg", false);
  pc.print_text("\x19");
  print_at(pc, 21, 25, "Esc");
}

// Drawn over page 1: its blanks wipe what page 1 wrote there.
void page_2(PC& pc) {
  static constexpr const char* kLines[] = {
      "La  combinazione  di   sei", "simboli uguali deve essere", "effettuata per  tutti  gli",
      "oggetti  della  lista  del", "gioco.                    ",
  };
  static constexpr const char* kBox[] = {
      "  ************************  ", "  *         BUON         *  ",
      "  *    DIVERTIMENTO !!!  *  ", "  ************************  ",
  };
  const std::string blank(28, ' ');
  pc.set_color(11);
  int row = 7;
  for (const char* line : kLines) print_at(pc, row++, 8, line);
  print_at(pc, 12, 7, blank);
  print_at(pc, 13, 7, blank);
  pc.set_color(10);
  row = 14;
  for (const char* line : kBox) print_at(pc, row++, 7, line);
  print_at(pc, 18, 7, blank);
  print_at(pc, 19, 7, blank);
  pc.set_color(15);
  print_at(pc, 21, 8, "<   >=indietro  <   >=menu");
  pc.set_color(10);
  print_at(pc, 21, 9, "Pg", false);
  pc.print_text("\x18");
  print_at(pc, 21, 25, "Esc");
}

}  // namespace

void SPIEGA(PC& pc, Int16&, Int16&, Int16&, Image& STEROS, Image& STEVER, Int16&) {
  PlaceGuard g("SPIEGA");
  Image LUCE(280), LUCINA(280), CONS(280);
  pc.load_image_file("luce.grh", LUCE);
  pc.load_image_file("lucina.grh", LUCINA);
  pc.clear_screen();

  Int16 F = static_cast<Int16>(random_below(pc, 2) + 1);
  for (float X = 6; X <= 286; X += 44) {
    F = F + 1;
    const Int16 x = to_int16(X);
    pc.put_image(x, 1, F % 2 == 0 ? STEROS : STEVER);
    pc.put_image(x, 169, F % 2 == 0 ? STEVER : STEROS);
  }
  for (float Y = 25; Y <= 160; Y += 24) {
    F = F + 1;
    const Int16 y = to_int16(Y);
    const Image& star = F % 2 == 0 ? STEROS : STEVER;
    pc.put_image(6, y, star);
    pc.put_image(270, y, star);
  }

  // The light's three moments, in passes of the loop; BEP stretches them for
  // a fast processor.
  const Int16 SHOW = static_cast<Int16>(168 * BEP + 2000);
  const Int16 GROW = static_cast<Int16>(189 * BEP + 2150);
  const Int16 GONE = static_cast<Int16>(195 * BEP + 2250);

  // The old loop ran as fast as the processor allowed. Here a pass is worth
  // a fixed share of the light's 2.25 s cycle, and the passes are counted
  // against the clock: when they are ahead, the screen waits for a key or for
  // the next pass that shows something, then runs the passes due.
  const double PASS_MS = 2250.0 / GONE;
  const double start = pc.clock_ms();
  double now = start;
  long passes = 0;
  std::string early;  // a key that ended a wait, for the next read
  bool has_early = false;
  Int16 HJ = 0, U = 0, CM = 0, RM = 0, COCM = 0, RIRM = 0;

  const auto due = [&](long pass) { return start + pass * PASS_MS; };
  // The passes caught up at once read only what the queue holds: asking the
  // window for news tens of thousands of times in a row would cost more than
  // the passes themselves. Each look at the clock asks it again.
  bool ask_host = true;
  const auto read = [&]() -> std::string {
    if (has_early) {
      has_early = false;
      return std::move(early);
    }
    if (ask_host) {
      ask_host = false;
      return pc.read_key();
    }
    return pc.read_key_queued();
  };
  const auto keep_pace = [&]() {
    if (has_early || due(passes + 1) <= now) return;
    now = pc.clock_ms();
    ask_host = true;
    if (due(passes + 1) <= now) return;
    const Int16 next = U < SHOW ? SHOW : U < GROW ? GROW : GONE;
    early = pc.read_key_until(due(passes + (next - U)));
    has_early = !early.empty();
    now = pc.clock_ms();
  };

  for (;;) {
    page_1(pc);
    for (;;) {
      keep_pace();
      std::string MX = read();
      if (MX == keys::kEsc) return;
      char R = last_char(MX);
      // Page Up starts the pass afresh, uncounted.
      if (R == 'I') break;
      ++passes;
      if (R == 'Q' || HJ == 1) {
        HJ = 0;
        page_2(pc);
      }

      U = U + 1;
      CM = static_cast<Int16>(random_below(pc, 270) + 1);
      RM = static_cast<Int16>(random_below(pc, 170) + 1);
      if (U == SHOW) {
        pc.capture_image(CM, RM, CM + 40, RM + 16, CONS);
        pc.put_image(CM, RM, LUCINA, PutAction::Xor);
        COCM = CM;
        RIRM = RM;
      }
      if (U == GROW) pc.put_image(COCM, RIRM, LUCE, PutAction::Or);
      if (U == GONE) {
        pc.put_image(COCM, RIRM, CONS);
        U = 0;
        pc.sound_tone(4000, 0.1f);
      }

      MX = read();
      R = last_char(MX);
      if (R == 'Q') HJ = 1;
      if (R == 'I') break;
      if (MX == keys::kEsc) return;
    }
  }
}

}  // namespace vorn
