// The program from start-up to the goodbye line: the title line, the
// processor and sound choices, the title page, then the menu over and over.
#include "screens/program.hpp"

#include <array>
#include <string_view>

#include "machine/fatal.hpp"
#include "screens/fatal_report.hpp"
#include "machine/pc.hpp"
#include "screens/instructions.hpp"
#include "screens/round.hpp"
#include "screens/menu.hpp"
#include "screens/print_at.hpp"
#include "screens/session.hpp"
#include "screens/start_questions.hpp"
#include "screens/title_page.hpp"

namespace vorn {

namespace {

// The object list: element k names the object of symbol k.
constexpr std::array<Words, 10> kObjects = {
    "Fiori", "Casa", "Dado", "Candele", "Posate", "Maschera", "Ombrello", "Occhiali", "Luna", "Colonna",
};

void title_line(PC& pc, Language language) {
  print_at(pc, 2, 28, say(language, "***** VORN VERSIONE 1.5 *****"));
}

// The players and the voices get back the names they are delivered under.
constexpr std::array<std::string_view, 3> kRenamesBack = {
    "ren vplay.exe sound.pch", "ren play.exe sound2.pch", "ren *.voc *.snd"};

void shutdown(PC& pc, const Session& s) {
  if (s.sound_on && s.uses_blaster()) pc.run_command(s.voice_player + " final");
  if (s.uses_blaster())
    for (std::string_view line : kRenamesBack) pc.run_command(line);
  // From the menu's 40 columns through mode 2, so the text mode ends at 80.
  pc.set_screen_mode(0);
  pc.set_screen_mode(2);
  pc.set_screen_mode(0);
  pc.set_color(7, 0);
  pc.clear_screen();
  pc.print_text(say(s.language, "Grazie per aver giocato a "), false);
  pc.set_color(26);
  pc.print_text("VORN 2", false);
  pc.set_color(7);
  pc.print_text(" ........");
}

// The title line, the processor and sound choices (or what was stored of
// them), the object list in the session's language and the title page.
void start_up(PC& pc, Session& s, const StartOptions& options) {
  if (options.ask_questions) {
    pc.clear_screen();
    pc.set_color(15);
    title_line(pc, s.language);
    choose_processor(pc, s);
    // The sound choice comes next, on a fresh screen under the title line;
    // black first, or the highlight's grey would fill the cleared screen.
    pc.set_color(15, 0);
    pc.clear_screen();
    title_line(pc, s.language);
    choose_sound_device(pc, s);
  } else {
    use_stored_processor(pc, s);
    use_stored_sound_device(pc, s);
  }
  for (std::size_t k = 1; k <= kObjects.size(); ++k) s.object_names[k] = say(s.language, kObjects[k - 1]);
  show_title_page(pc, s);
}

// The menu over and over, and what it starts, until its end entry.
int main_loop(PC& pc, Session& s) {
  for (;;) {
    show_menu(pc, s);
    if (s.activity == Activity::Instructions) show_instructions(pc, s);
    if (s.activity == Activity::End) {
      shutdown(pc, s);
      return 0;
    }
    if (s.activity != Activity::Game) continue;
    play_round(pc, s);
  }
}

}  // namespace

int run_vorn(PC& pc) { return run_vorn_with(pc, {}); }

int run_vorn_with(PC& pc, const StartOptions& options) {
  Session s;
  s.slow_lane_step = options.slow_lane_step;
  s.language = options.language;
  try {
    start_up(pc, s, options);
    return main_loop(pc, s);
  } catch (const Fatal& f) {
    // A window closed over the report, in place of the key it asks for,
    // still ends the run as the failure it is.
    try {
      return fatal_report(pc, f);
    } catch (const QuitRequested&) {
      pc.screen().restore_start_mode();
      return 255;
    }
  } catch (const QuitRequested&) {
    // The window was closed: leave as the end entry would, without the voice.
    // Each rename is tried even if the closing window interrupts another.
    if (s.uses_blaster())
      for (std::string_view line : kRenamesBack) {
        try {
          pc.run_command(line);
        } catch (const QuitRequested&) {
        }
      }
    pc.screen().restore_start_mode();
    return 0;
  }
}

}  // namespace vorn
