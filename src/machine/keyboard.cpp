/*
 * Keeps typed keys in a first-in, first-out queue and turns script key names into the same key
 * texts that the queue holds.
 */
#include "machine/keyboard.hpp"

#include <array>
#include <utility>

namespace vorn {

bool Keyboard::push(std::string key_text) {
  // The empty text is refused because take() returns it to mean that nothing is waiting.
  if (key_text.empty() || queue_.size() >= kCapacity) return false;
  queue_.push_back(std::move(key_text));
  return true;
}

std::string Keyboard::take() {
  if (queue_.empty()) return {};
  std::string k = std::move(queue_.front());
  queue_.pop_front();
  return k;
}

std::optional<std::string> key_text_for_name(std::string_view name) {
  static const std::array<std::pair<std::string_view, const std::string*>, 10> named = {{
      {"Enter", &keys::kEnter},
      {"Esc", &keys::kEsc},
      {"Space", &keys::kSpace},
      {"Backspace", &keys::kBackspace},
      {"Up", &keys::kUp},
      {"Down", &keys::kDown},
      {"Left", &keys::kLeft},
      {"Right", &keys::kRight},
      {"PgUp", &keys::kPgUp},
      {"PgDn", &keys::kPgDn},
  }};
  for (const auto& [n, text] : named)
    if (n == name) return *text;
  // Printable ASCII, 32 to 126, stands for itself: "a" gives "a", while "ab" gives nothing.
  if (name.size() == 1 && static_cast<unsigned char>(name[0]) >= 32 &&
      static_cast<unsigned char>(name[0]) < 127)
    return std::string(name);
  return std::nullopt;
}

}  // namespace vorn
