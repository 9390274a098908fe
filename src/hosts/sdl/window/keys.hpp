// The window's keys in plain numbers: SDL's key codes (constants that need no
// display) as the names browsers give keys, as the PC's key texts, and as the
// window's own actions.
#pragma once

#include <SDL_keycode.h>

#include <string>
#include <string_view>
#include <vector>

#include "hosts/settings.hpp"

namespace vorn {

// A key as browsers name it (KeyboardEvent.key: "Enter", "ArrowLeft", "F1",
// " ", "-"), empty for a key that only types a character or does nothing of
// ours. The keypad's Enter, minus and plus are the main keys'.
std::string_view key_name_of(SDL_Keycode key);

// The theatre names its keys as browsers do, for both hosts.
inline std::string_view theatre_key_name(SDL_Keycode key) { return key_name_of(key); }

// The key text the game gets for a key that types no character, or empty.
// With Num Lock off the keypad is the second set of arrows and page keys, as
// on the PC. F9 to F12 are the window's own and type nothing.
std::string key_text_of(SDL_Keycode key, bool num_lock);

// The window's own action of a key left with its own meaning (Pause and F3
// the pause, F9 and F10 the volume, F11 and Alt+Enter fullscreen, F12 the
// screenshot), or None.
WindowAction window_action_of(SDL_Keycode key, bool alt);

// The key texts of text SDL sends (UTF-8, as the layout, Shift and Caps Lock
// make it): one code page 437 character each, the characters the PC has no
// letter for left out.
std::vector<std::string> typed_key_texts(const char* utf8);

}  // namespace vorn
