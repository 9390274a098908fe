/*
 * Turns the browser's key names into the bytes the game reads or into theatre controls, by two
 * independent lookups that keep no state. For the game, fixed names are tried first, then function
 * keys, then a single typed character converted to code page 437; whatever fits none of these
 * yields kind None.
 */
#include "hosts/web/web_keys.hpp"

#include <array>
#include <utility>

#include "formats/code_page.hpp"
#include "machine/keyboard.hpp"

namespace vorn {

namespace {

// Two bytes, a zero and then the code; the zero needs the counted constructor, as a "\0" literal
// would give an empty string.
std::string scan(char code) { return std::string(1, '\0') + code; }

// One UTF-8 character, or 0 when key is more (a key name) or less.
char32_t single_character(std::string_view key) {
  if (key.empty()) return 0;
  const auto b = static_cast<unsigned char>(key[0]);
  const std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || key.size() != n) return 0;
  // The mask keeps the lead byte's payload bits: "é" is C3 A9, so n is 2, C3 & 1F gives 3, and the
  // loop makes (3 << 6) | 29 = E9 (hex).
  char32_t u = n == 1 ? b : b & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    const auto c = static_cast<unsigned char>(key[i]);
    if ((c & 0xC0) != 0x80) return 0;
    u = (u << 6) | (c & 0x3F);
  }
  return u;
}

}  // namespace

PageKeyText page_key_text(std::string_view key, bool ctrl) {
  if (key == "Pause" || key == "F3") return {PageKey::Pause, {}};
  const std::array<std::pair<std::string_view, std::string>, 14> named = {{
      {"Enter", keys::kEnter},
      {"Escape", keys::kEsc},
      {"Backspace", keys::kBackspace},
      {"Tab", "\t"},
      {"ArrowUp", keys::kUp},
      {"ArrowDown", keys::kDown},
      {"ArrowLeft", keys::kLeft},
      {"ArrowRight", keys::kRight},
      {"PageUp", keys::kPgUp},
      {"PageDown", keys::kPgDn},
      {"Home", scan('G')},
      {"End", scan('O')},
      {"Insert", scan('R')},
      {"Delete", scan('S')},
  }};
  for (const auto& [name, text] : named)
    if (key == name) return {PageKey::Game, text};
  // A lone "F" is a typed letter and falls through. Two digits at most keep stoi in range; F10
  // gives 59 + 10 - 1 = 68, while F11 ends as None.
  if (key.size() >= 2 && key[0] == 'F') {
    const std::string_view digits = key.substr(1);
    if (digits.size() <= 2 && digits.find_first_not_of("0123456789") == std::string_view::npos) {
      const int n = std::stoi(std::string(digits));
      if (n >= 1 && n <= 10) return {PageKey::Game, scan(char(59 + n - 1))};
    }
  }
  // Tested only here, so the named and function keys above reach the game with ctrl held too.
  if (ctrl) return {};
  const char32_t u = single_character(key);
  const int code = u ? cp437_of(u) : -1;
  if (code < 0) return {};
  return {PageKey::Game, std::string(1, char(code))};
}

std::optional<TheatreControl> page_theatre_control(std::string_view key, bool shift) {
  using C = TheatreControl;
  if (key == " ") return C::PlayPause;
  if (key == "ArrowLeft") return shift ? C::LongBack : C::Back;
  if (key == "ArrowRight") return shift ? C::LongForward : C::Forward;
  if (key == ",") return C::StepBack;
  if (key == ".") return C::StepForward;
  if (key == "PageUp") return C::PreviousMarker;
  if (key == "PageDown") return C::NextMarker;
  if (key == "Home") return C::Start;
  if (key == "End") return C::End;
  if (key == "-") return C::Slower;
  if (key == "+" || key == "=") return C::Faster;
  if (key == "Escape") return C::Leave;
  return std::nullopt;
}

}  // namespace vorn
