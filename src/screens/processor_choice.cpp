// The processor class: slow machines count their loops as they are, fast
// ones stretch them by BEP = 140.
#include "screens/processor_choice.hpp"

#include <array>
#include <string>

#include "screens/pace.hpp"
#include "machine/fatal.hpp"
#include "machine/pc.hpp"
#include "screens/choice_box.hpp"

namespace vorn {

namespace {
const std::array<std::string, 3> PRO = {"", "tipo Lento ......", "tipo Veloce......"};
}

void PROCES(PC& pc, Int16& BEP) {
  PlaceGuard g("PROCES");
  pc.set_color(14, 0);
  pc.locate(6, 33);
  pc.print_text("- Microprocessore -");
  pc.set_color(15);
  draw_choice_box(pc, 8, 14);
  pc.locate(10, 34);
  pc.print_text(PRO[1]);
  pc.locate(12, 34);
  pc.print_text(PRO[2]);
  draw_choice_help(pc);

  const Int16 PROC = choose_option(pc, PRO, 1, read_option(pc, "proce.tip", 1, 2));
  write_option(pc, "proce.tip", PROC);
  if (PROC == 2) BEP = kBepFast;
}

}  // namespace vorn
