/*
 * Translates SDL's key codes and typed text into what the game and the window understand.
 * key_text_of settles the keypad first and then looks up the text by key_name_of's name, while
 * typed_key_texts decodes UTF-8 by itself and window_action_of works on the bare key code.
 */
#include "hosts/sdl/window/keys.hpp"

#include <array>
#include <utility>

#include "formats/code_page.hpp"
#include "hosts/key_texts.hpp"

namespace vorn {

std::string_view key_name_of(SDL_Keycode key) {
  static constexpr std::array<std::pair<SDL_Keycode, std::string_view>, 36> named = {{
      {SDLK_RETURN, "Enter"},
      {SDLK_KP_ENTER, "Enter"},
      {SDLK_ESCAPE, "Escape"},
      {SDLK_BACKSPACE, "Backspace"},
      {SDLK_TAB, "Tab"},
      {SDLK_UP, "ArrowUp"},
      {SDLK_DOWN, "ArrowDown"},
      {SDLK_LEFT, "ArrowLeft"},
      {SDLK_RIGHT, "ArrowRight"},
      {SDLK_PAGEUP, "PageUp"},
      {SDLK_PAGEDOWN, "PageDown"},
      {SDLK_HOME, "Home"},
      {SDLK_END, "End"},
      {SDLK_INSERT, "Insert"},
      {SDLK_DELETE, "Delete"},
      {SDLK_PAUSE, "Pause"},
      {SDLK_SPACE, " "},
      {SDLK_COMMA, ","},
      {SDLK_PERIOD, "."},
      {SDLK_MINUS, "-"},
      {SDLK_KP_MINUS, "-"},
      {SDLK_PLUS, "+"},
      {SDLK_KP_PLUS, "+"},
      {SDLK_EQUALS, "="},
      {SDLK_F1, "F1"},
      {SDLK_F2, "F2"},
      {SDLK_F3, "F3"},
      {SDLK_F4, "F4"},
      {SDLK_F5, "F5"},
      {SDLK_F6, "F6"},
      {SDLK_F7, "F7"},
      {SDLK_F8, "F8"},
      {SDLK_F9, "F9"},
      {SDLK_F10, "F10"},
      {SDLK_F11, "F11"},
      {SDLK_F12, "F12"},
  }};
  for (const auto& [code, name] : named)
    if (code == key) return name;
  return {};
}

std::string key_text_of(SDL_Keycode key, bool num_lock) {
  if (!num_lock) {
    static constexpr std::array<std::pair<SDL_Keycode, SDL_Keycode>, 10> second_set = {{
        {SDLK_KP_8, SDLK_UP},
        {SDLK_KP_2, SDLK_DOWN},
        {SDLK_KP_4, SDLK_LEFT},
        {SDLK_KP_6, SDLK_RIGHT},
        {SDLK_KP_9, SDLK_PAGEUP},
        {SDLK_KP_3, SDLK_PAGEDOWN},
        {SDLK_KP_7, SDLK_HOME},
        {SDLK_KP_1, SDLK_END},
        {SDLK_KP_0, SDLK_INSERT},
        {SDLK_KP_PERIOD, SDLK_DELETE},
    }};
    // No break is needed: a replaced key is no longer a keypad code, so later rows cannot match
    // it. With Num Lock off, keypad 8 becomes the up arrow and is named "ArrowUp".
    for (const auto& [keypad, main] : second_set)
      if (keypad == key) key = main;
  }
  // These four have names in the table above, so they must be stopped before the lookup.
  if (key >= SDLK_F9 && key <= SDLK_F12) return {};
  return key_text_of_name(key_name_of(key));
}

WindowAction window_action_of(SDL_Keycode key, bool alt) {
  if (key == SDLK_PAUSE || key == SDLK_F3) return WindowAction::Pause;
  if (key == SDLK_F9) return WindowAction::VolumeDown;
  if (key == SDLK_F10) return WindowAction::VolumeUp;
  if (key == SDLK_F11 || (alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER))) return WindowAction::Fullscreen;
  if (key == SDLK_F12) return WindowAction::Screenshot;
  return WindowAction::None;
}

std::vector<std::string> typed_key_texts(const char* utf8) {
  std::vector<std::string> out;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p) {
    char32_t u;
    int extra;
    // The lead byte's top bits tell how many continuation bytes follow, each adding six bits. For
    // C3 A9, u starts as 3 with one byte to come, and 3 << 6 | 0x29 gives E9, the letter é.
    if (*p < 0x80) { u = *p; extra = 0; }
    else if ((*p & 0xE0) == 0xC0) { u = *p & 0x1F; extra = 1; }
    else if ((*p & 0xF0) == 0xE0) { u = *p & 0x0F; extra = 2; }
    else if ((*p & 0xF8) == 0xF0) { u = *p & 0x07; extra = 3; }
    else { ++p; continue; }
    ++p;
    bool ok = true;
    for (int i = 0; i < extra; ++i, ++p) {
      // A byte that does not continue the character, the closing zero included, is left
      // unconsumed: the outer loop looks at it afresh, so a cut-off sequence never reads past the
      // end.
      if ((*p & 0xC0) != 0x80) { ok = false; break; }
      u = (u << 6) | (*p & 0x3F);
    }
    if (!ok) continue;
    if (const int c = cp437_of(u); c >= 0) out.push_back(std::string(1, static_cast<char>(c)));
  }
  return out;
}

}  // namespace vorn
