// The PC's key texts of the keys that type no character, by the names
// browsers give them (KeyboardEvent.key): the page reads its keys so, and the
// window names its keys so too, so that both type the same texts from one table.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "machine/keyboard.hpp"

namespace vorn {

// The key text of a key that types no character ("Enter", "ArrowUp", "Home",
// "F1" to "F10"), or the empty text for a name the PC has no such key for.
inline std::string key_text_of_name(std::string_view name) {
  static const std::array<std::pair<std::string_view, const std::string*>, 14> named = {{
      {"Enter", &keys::kEnter},
      {"Escape", &keys::kEsc},
      {"Backspace", &keys::kBackspace},
      {"Tab", &keys::kTab},
      {"ArrowUp", &keys::kUp},
      {"ArrowDown", &keys::kDown},
      {"ArrowLeft", &keys::kLeft},
      {"ArrowRight", &keys::kRight},
      {"PageUp", &keys::kPgUp},
      {"PageDown", &keys::kPgDn},
      {"Home", &keys::kHome},
      {"End", &keys::kEnd},
      {"Insert", &keys::kInsert},
      {"Delete", &keys::kDelete},
  }};
  for (const auto& [n, text] : named)
    if (n == name) return *text;
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int n = 0;
    for (const char c : name.substr(1)) {
      if (c < '0' || c > '9') return {};
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 10) return keys::function_key(n);
  }
  return {};
}

}  // namespace vorn
