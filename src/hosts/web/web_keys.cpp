#include "hosts/web/web_keys.hpp"

#include <array>
#include <utility>

#include "formats/code_page.hpp"
#include "hosts/gamepad_keys.hpp"
#include "hosts/key_texts.hpp"
#include "machine/keyboard.hpp"

namespace vorn {

namespace {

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
  if (std::string text = key_text_of_name(key); !text.empty()) return {PageKey::Game, std::move(text)};
  if (ctrl) return {};
  const char32_t u = single_character(key);
  const int code = u ? cp437_of(u) : -1;
  if (code < 0) return {};
  return {PageKey::Game, std::string(1, char(code))};
}

PageKeyText pad_button_text(int index) {
  // The standard layout's places: the face buttons from the bottom one
  // round, Select and Start in the middle, then the d-pad.
  constexpr std::array<std::pair<int, PadButton>, 10> places = {{
      {0, PadButton::A},
      {1, PadButton::B},
      {2, PadButton::X},
      {3, PadButton::Y},
      {8, PadButton::Back},
      {9, PadButton::Start},
      {12, PadButton::Up},
      {13, PadButton::Down},
      {14, PadButton::Left},
      {15, PadButton::Right},
  }};
  for (const auto& [place, button] : places) {
    if (place != index) continue;
    if (button == PadButton::Start) return {PageKey::Pause, {}};
    return {PageKey::Game, pad_button_key(button)};
  }
  return {};
}

int pad_stick_direction(int axis, double lean, int held, PageKeyText& typed) {
  typed = {};
  if (axis != 0 && axis != 1) return 0;
  // A lean beyond the pad's range (or none at all) is the stick at rest.
  if (!(lean >= -1.0 && lean <= 1.0)) lean = 0.0;
  held = held > 0 ? 1 : held < 0 ? -1 : 0;
  const int now = stick_direction(static_cast<int>(lean * 32767.0), held);
  if (now != 0 && now != held) typed = {PageKey::Game, stick_key(axis == 1, now)};
  return now;
}

}  // namespace vorn
