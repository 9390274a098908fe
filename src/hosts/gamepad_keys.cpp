/*
 * Maps pad buttons and stick leans to key texts; stick_direction keeps no state, so its caller
 * passes back the last result as held.
 */
#include "hosts/gamepad_keys.hpp"

#include "machine/keyboard.hpp"

namespace vorn {

namespace {

constexpr int kLean = 16000;
// Lower than kLean, so small wobbles don't release a held direction.
constexpr int kBack = 8000;

}  // namespace

std::string pad_button_key(PadButton button) {
  switch (button) {
    case PadButton::Up: return keys::kUp;
    case PadButton::Down: return keys::kDown;
    case PadButton::Left: return keys::kLeft;
    case PadButton::Right: return keys::kRight;
    case PadButton::A: return keys::kEnter;
    case PadButton::B: return keys::kEsc;
    case PadButton::X: return " ";
    case PadButton::Y: return "s";
    case PadButton::Back: return "n";
    case PadButton::Start: return {};
  }
  return {};
}

int stick_direction(int lean, int held) {
  if (lean >= kLean) return 1;
  if (lean <= -kLean) return -1;
  // The product is positive only on the held side: -9000 held at -1 gives 9000 and stays, -8000
  // releases.
  if (held != 0 && lean * held > kBack) return held;
  return 0;
}

std::string stick_key(bool vertical, int direction) {
  if (vertical) return direction > 0 ? keys::kDown : keys::kUp;
  return direction > 0 ? keys::kRight : keys::kLeft;
}

}  // namespace vorn
