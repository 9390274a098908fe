// What a gamepad does in the game, for the window and the page alike: each
// button by its place on the pad (SDL and the browser's standard layout
// both name them so) types the key the game knows it by, and the left stick
// types an arrow each time it leans.
#pragma once

#include <string>

namespace vorn {

enum class PadButton { Up, Down, Left, Right, A, B, X, Y, Back, Start };

// The key text of a button, or empty for one that types nothing: the d-pad
// is the arrows, A Enter, B Esc, X Space, Y "s" and Back "n" (the victory
// question's answers). Start is the host's pause, not a key.
std::string pad_button_key(PadButton button);

// A stick's lean along one axis, from -32768 to 32767 (down and right are
// positive), and the direction it was held in (-1, 0 or 1): the direction
// it is held in now. It must lean well over to count, and come well back
// before the same direction counts again, so that a stick resting near the
// threshold does not type a stream of arrows.
int stick_direction(int lean, int held);

// The arrow a stick's axis types for a direction of 1 or -1.
std::string stick_key(bool vertical, int direction);

}  // namespace vorn
