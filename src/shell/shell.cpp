// Placeholder shell: the first steps of the start-up, then a key to end.
#include "shell/shell.hpp"

#include "platform/pc.hpp"

namespace vorn {

Int16 BEP = 0;
std::string SCHEDA;

int run_vorn(PC& pc) {
  BEP = 0;
  SCHEDA.clear();
  pc.clear_screen();
  pc.set_color(15);
  pc.locate(2, 28);
  pc.print_text("***** VORN VERSIONE 1.5 *****");
  pc.wait_key();
  return 0;
}

}  // namespace vorn
