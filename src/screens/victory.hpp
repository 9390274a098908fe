// The victory screen after a game with every object completed.
#pragma once

namespace vorn {

class PC;
struct Session;

// Sets s.victory_answer to "s" or "n".
void show_victory(PC& pc, Session& s);

}  // namespace vorn
