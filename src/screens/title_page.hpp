// The title page.
#pragma once

namespace vorn {

class PC;
struct Session;

// Loads s.red_star, plays the tune or the voice, and waits for a key.
void show_title_page(PC& pc, Session& s);

}  // namespace vorn
