// The page's keys and gamepad buttons as the PC's key texts. The browser names each key press
// (KeyboardEvent.key): "ArrowUp", "Enter", "F1", or the character it types.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

enum class PageKey { None, Game, Pause };

struct PageKeyText {
  PageKey kind = PageKey::None;
  std::string text;  // the key text, for a Game key
};

// With ctrl (Control or Meta held, without AltGr) a character is the
// browser's shortcut and not typed. The keypad needs nothing of its own:
// with Num Lock off the browser names its keys as the arrows and page keys,
// with it on as the digits they type.
PageKeyText page_key_text(std::string_view key, bool ctrl);

// A gamepad's button by its index in the browser's standard layout
// (Gamepad.buttons), as the window's gamepad gives it: Start is the pause.
PageKeyText pad_button_text(int index);

// A gamepad's left stick: axis 0 (right positive) or 1 (down positive) of
// the standard layout leaning from -1 to 1, and the direction it was held
// in. The direction it is held in now, with the arrow in `typed` when it
// has just leant that way.
int pad_stick_direction(int axis, double lean, int held, PageKeyText& typed);

}  // namespace vorn
