// The processor-speed choice at start-up, remembered in "proce.tip".
#pragma once

namespace vorn {

class PC;
struct Session;

// Sets s.processor.
void choose_processor(PC& pc, Session& s);
// The same for the class stored in "proce.tip", without asking.
void use_stored_processor(PC& pc, Session& s);

}  // namespace vorn
