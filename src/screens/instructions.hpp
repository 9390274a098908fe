// The two pages of instructions with the flashing light.
#pragma once

namespace vorn {

class PC;
struct Session;

// Until Esc; draws its frame with the session's star pictures.
void show_instructions(PC& pc, Session& s);

}  // namespace vorn
