#include "screens/fatal_report.hpp"

#include <cstdio>
#include <string>

#include "machine/pc.hpp"

namespace vorn {

int fatal_report(PC& pc, const Fatal& f) {
  Screen& s = pc.screen();
  if (s.column() != 1) pc.print_text("", true);
  pc.print_text(f.message + " in " + f.place, true);
  pc.print_text("Hit any key to return to system", true);
  pc.log("\"event\":\"fatal\",\"message\":" + json_string(f.message));
  // Whoever started vorn from a terminal sees why it ended, even once the
  // window is gone.
  std::fprintf(stderr, "vorn: %s (in %s)\n", f.message.c_str(), f.place.c_str());
  std::fflush(stderr);
  pc.keyboard().clear();
  pc.wait_key();
  s.restore_start_mode();
  return 255;
}

}  // namespace vorn
