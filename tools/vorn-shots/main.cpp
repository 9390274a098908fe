// vorn-shots DATA_DIR OUT_DIR: plays vorn on the headless machine through
// every screen and leaves one picture of each in OUT_DIR (NAME.png, at the
// screen's own size). The whole run goes through the menu as a player would;
// the victory screen and the high-score table, which need a won or a good
// game, are called directly, the victory screen over a game's last picture.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>

#include "screens/game.hpp"
#include "hosts/headless/headless_host.hpp"
#include "machine/pc.hpp"
#include "machine/whole_file.hpp"
#include "screens/victory.hpp"
#include "screens/high_scores.hpp"
#include "screens/program.hpp"
#include "screens/session.hpp"

namespace fs = std::filesystem;

namespace {

// The whole run: the choices, the title page, the menu, both pages of the
// instructions (the first with its light on), a game, and the goodbye line
// (the screen the run ends with).
const char kWholeRun[] = R"(idle
dump proces
key Enter
idle
dump suoni
key Enter
wait 1000
dump presenta
key x
idle
dump menu
key Right
key Enter
key Space
wait 2200
dump spiega1
key PgDn
wait 100
dump spiega2
key Esc
idle
key Right
key Enter
key Enter
key Space
wait 6000
dump gioco
key Esc
wait 3000
key Right
key Enter
key Enter
key Space
idle
)";

void session(const fs::path& data, const fs::path& out, const std::string& name, const std::string& script,
             std::function<int(vorn::PC&)> program, const std::string& last = "") {
  const fs::path work = out / (".work-" + name);
  fs::remove_all(work);
  fs::copy(data, work, fs::copy_options::recursive);
  vorn::HeadlessOptions o;
  o.out_dir = work;
  o.write_files = true;
  const vorn::HeadlessResult r = vorn::run_headless(work, script, o, std::move(program));
  for (const auto& [dump, text] : r.dumps) {
    const std::string shot = dump == "final" ? last : dump;
    if (shot.empty()) continue;
    fs::copy_file(work / (dump + ".png"), out / (shot + ".png"), fs::copy_options::overwrite_existing);
  }
  fs::remove_all(work);
}

}  // namespace

int main(int argc, char** argv) {
  // A failed write of the output is the program's failure.
  vorn::check_standard_output_at_exit("vorn-shots");
  if (argc != 3) {
    std::fputs("usage: vorn-shots DATA_DIR OUT_DIR\n", stderr);
    return 2;
  }
  const fs::path data = argv[1], out = argv[2];
  try {
    fs::create_directories(out);
    session(data, out, "run", kWholeRun, vorn::run_vorn, "goodbye");

    session(data, out, "vittor", "wait 6000\nkey Esc\nwait 3000\ndump vittor\n", [](vorn::PC& pc) {
      vorn::Session s;
      s.difficulty = 1;
      const char* objects[] = {"Fiori", "Casa", "Dado", "Candele", "Posate",
                               "Maschera", "Ombrello", "Occhiali", "Luna", "Colonna"};
      for (int k = 1; k <= 10; ++k) s.object_names[k] = objects[k - 1];
      vorn::play_game(pc, s);
      s.points = 2730;
      vorn::show_victory(pc, s);
      return 0;
    });

    session(data, out, "selez", "idle\ntype VORN\nidle\ndump selez\n", [](vorn::PC& pc) {
      vorn::Session s;
      s.points = 2730;
      vorn::enter_high_score(pc, s);
      return 0;
    });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorn-shots: %s\n", e.what());
    return 1;
  }
  return 0;
}
