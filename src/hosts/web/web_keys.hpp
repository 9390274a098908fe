// The page's keys as the PC's key texts. The browser names each key press
// (KeyboardEvent.key): "ArrowUp", "Enter", "F1", or the character it types.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "hosts/theatre.hpp"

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

// The theatre's control a key press stands for, if any. "+" comes as "="
// on keyboards where it needs Shift; the keypad's own "+" and "-" are the
// same characters.
std::optional<TheatreControl> page_theatre_control(std::string_view key, bool shift);

}  // namespace vorn
