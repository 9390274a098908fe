// The processor class: slow machines count their loops as they are, fast
// ones stretch them.
#include "screens/processor_choice.hpp"

#include <array>
#include <string>

#include "machine/fatal.hpp"
#include "machine/pc.hpp"
#include "screens/choice_box.hpp"
#include "screens/session.hpp"

namespace vorn {

namespace {
// Option 0 is no option: the file holds 1 or 2.
const std::array<std::string, 3> kLabels = {"", "tipo Lento ......", "tipo Veloce......"};
constexpr Int16 kFast = 2;
}  // namespace

void choose_processor(PC& pc, Session& s) {
  PlaceGuard g("PROCES");
  pc.set_color(14, 0);
  pc.locate(6, 33);
  pc.print_text("- Microprocessore -");
  pc.set_color(15);
  draw_choice_box(pc, 8, 14);
  pc.locate(10, 34);
  pc.print_text(kLabels[1]);
  pc.locate(12, 34);
  pc.print_text(kLabels[2]);
  draw_choice_help(pc);

  const Int16 chosen = choose_option(pc, kLabels, 1, read_option(pc, "proce.tip", 1, 2));
  write_option(pc, "proce.tip", chosen);
  if (chosen == kFast) s.processor = ProcessorClass::Fast;
}

void use_stored_processor(PC& pc, Session& s) {
  PlaceGuard g("PROCES");
  if (read_option(pc, "proce.tip", 1, 2) == kFast) s.processor = ProcessorClass::Fast;
}

}  // namespace vorn
