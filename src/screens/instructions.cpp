// The instructions: two pages inside a frame of stars, and a small light
// that now and then flashes somewhere on the screen.
#include "screens/instructions.hpp"

#include <string>
#include <string_view>

#include "machine/fatal.hpp"
#include "machine/image.hpp"
#include "machine/keyboard.hpp"
#include "machine/pc.hpp"
#include "screens/print_at.hpp"
#include "screens/session.hpp"

namespace vorn {

namespace {

Int16 random_below(PC& pc, int n) { return static_cast<Int16>(whole_part(pc.random_unit() * float(n))); }

char last_char(const std::string& key) { return key.empty() ? '\0' : key.back(); }

// The lines of the pages stand in the frame's inside, from column 8.
constexpr std::size_t kLineWidth = 26;

// A line as wide as the original at least: a page drawn over the other wipes
// what the other wrote wherever the originals did.
std::string at_least_original(Language language, Words line) {
  return say_padded(language, line, line.original().size());
}

// The text in the middle of `width` cells; an odd blank goes to the right.
std::string centred(std::string_view text, std::size_t width) {
  if (text.size() >= width) return std::string(text);
  const std::size_t left = (width - text.size()) / 2;
  return std::string(left, ' ') + std::string(text) + std::string(width - left - text.size(), ' ');
}

// The page's key line, its key names in green: Page Down or Page Up (the
// arrow) to the other page, Esc to the menu.
void page_keys(PC& pc, Language language, Words line, std::string_view arrow) {
  pc.set_color(15);
  print_at(pc, 21, 8, at_least_original(language, line));
  pc.set_color(10);
  print_at(pc, 21, 9, "Pg", false);
  pc.print_text(arrow);
  print_at(pc, 21, 25, "Esc");
}

void page_1(PC& pc, Language language) {
  static constexpr Words kLines[] = {
      "Devi riuscire a  sistemare", "sei  oggetti  tutti  dello", "stesso  tipo   durante  il",
      "percorso che essi  seguono", "da  una  parte   all'altra", "dello schermo.",
      "Per cambiare  gli  oggetti", "all'interno dei  riquadri,", "devi utilizzare le  frecce",
      "(  o  ) per  la  selezione", "del   riquadro  e   quindi", "<     >  per  cambiare  il",
      "simbolo.",
  };
  pc.set_color(11);
  print_at(pc, 5, 11, say(language, "I S T R U Z I O N I:"));
  int row = 7;
  for (Words line : kLines) print_at(pc, row++, 8, at_least_original(language, line));
  pc.set_color(10);
  print_at(pc, 16, 9, "\x18");
  print_at(pc, 16, 13, "\x19");
  print_at(pc, 18, 9, say(language, "invio"));
  page_keys(pc, language, "<   >=continua  <   >=menu", "\x19");
}

// Drawn over page 1: its lines are as wide as the frame's inside, so their
// blanks wipe what page 1 wrote there.
void page_2(PC& pc, Language language) {
  static constexpr Words kLines[] = {
      "La  combinazione  di   sei", "simboli uguali deve essere", "effettuata per  tutti  gli",
      "oggetti  della  lista  del", "gioco.",
  };
  static constexpr Words kGreeting[] = {"         BUON         ", "    DIVERTIMENTO !!!  "};
  const std::string blank(28, ' ');
  const std::string stars = "  " + std::string(24, '*') + "  ";
  pc.set_color(11);
  int row = 7;
  for (Words line : kLines) print_at(pc, row++, 8, say_padded(language, line, kLineWidth));
  print_at(pc, 12, 7, blank);
  print_at(pc, 13, 7, blank);
  pc.set_color(10);
  print_at(pc, 14, 7, stars);
  row = 15;
  for (Words line : kGreeting) print_at(pc, row++, 7, "  *" + centred(say(language, line), 22) + "*  ");
  print_at(pc, 17, 7, stars);
  print_at(pc, 18, 7, blank);
  print_at(pc, 19, 7, blank);
  page_keys(pc, language, "<   >=indietro  <   >=menu", "\x18");
}

}  // namespace

void show_instructions(PC& pc, Session& s) {
  PlaceGuard g("SPIEGA");
  Image light(280), small_light(280), under_light(280);
  pc.load_image_file("luce.grh", light);
  pc.load_image_file("lucina.grh", small_light);
  pc.clear_screen();

  // The frame of stars, red and green in turn from a random first one.
  Int16 star_count = static_cast<Int16>(random_below(pc, 2) + 1);
  const auto star = [&](bool first) -> const Image& {
    return (star_count % 2 == 0) == first ? s.red_star : s.green_star;
  };
  for (float left = 6; left <= 286; left += 44) {  // counted in single precision
    star_count = star_count + 1;
    const Int16 x = to_int16(left);
    pc.put_image(x, 1, star(true));
    pc.put_image(x, 169, star(false));
  }
  for (float top = 25; top <= 160; top += 24) {
    star_count = star_count + 1;
    const Int16 y = to_int16(top);
    pc.put_image(6, y, star(true));
    pc.put_image(270, y, star(true));
  }

  // The light's three moments, in passes of the loop; the delay factor
  // stretches them for a fast processor.
  const Int16 factor = delay_factor(s.processor);
  const Int16 show_at = static_cast<Int16>(168 * factor + 2000);
  const Int16 grow_at = static_cast<Int16>(189 * factor + 2150);
  const Int16 gone_at = static_cast<Int16>(195 * factor + 2250);

  // The old loop ran as fast as the processor allowed. Here a pass is worth
  // a fixed share of the light's 2.25 s cycle, and the passes are counted
  // against the clock: when they are ahead, the screen waits for a key or for
  // the next pass that shows something, then runs the passes due.
  const double pass_ms = 2250.0 / gone_at;
  const double start = pc.clock_ms();
  double now = start;
  long passes = 0;
  std::string early;  // a key that ended a wait, for the next read
  bool has_early = false;
  // Page Down seen at the end of a pass: page 2 at the next one.
  bool turn_page = false;
  // Passes since the light last went; where it shows now.
  Int16 pass_in_cycle = 0, light_x = 0, light_y = 0;

  const auto due = [&](long pass) { return start + pass * pass_ms; };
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
    const Int16 next = pass_in_cycle < show_at ? show_at : pass_in_cycle < grow_at ? grow_at : gone_at;
    early = pc.read_key_until(due(passes + (next - pass_in_cycle)));
    has_early = !early.empty();
    now = pc.clock_ms();
  };

  for (;;) {
    page_1(pc, s.language);
    for (;;) {
      keep_pace();
      std::string key = read();
      if (key == keys::kEsc) return;
      char last = last_char(key);
      // Page Up starts the pass afresh, uncounted.
      if (last == 'I') break;
      ++passes;
      if (last == 'Q' || turn_page) {
        turn_page = false;
        page_2(pc, s.language);
      }

      pass_in_cycle = pass_in_cycle + 1;
      // A place is drawn at every pass, used or not, as the random numbers go.
      const Int16 x = static_cast<Int16>(random_below(pc, 270) + 1);
      const Int16 y = static_cast<Int16>(random_below(pc, 170) + 1);
      if (pass_in_cycle == show_at) {
        pc.capture_image(x, y, x + 40, y + 16, under_light);
        pc.put_image(x, y, small_light, PutAction::Xor);
        light_x = x;
        light_y = y;
      }
      if (pass_in_cycle == grow_at) pc.put_image(light_x, light_y, light, PutAction::Or);
      if (pass_in_cycle == gone_at) {
        pc.put_image(light_x, light_y, under_light);
        pass_in_cycle = 0;
        pc.sound_tone(4000, 0.1f);
      }

      key = read();
      last = last_char(key);
      if (last == 'Q') turn_page = true;
      if (last == 'I') break;
      if (key == keys::kEsc) return;
    }
  }
}

}  // namespace vorn
