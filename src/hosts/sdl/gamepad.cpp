#include "hosts/sdl/gamepad.hpp"

#include "machine/keyboard.hpp"

namespace vorn {

namespace {

// How far the stick must lean to count as an arrow, and how far back it must
// come before the same arrow counts again (so that a stick held at the
// threshold does not type a stream of arrows).
constexpr int kLean = 16000;
constexpr int kBack = 8000;

int direction(int value, int held) {
  if (value >= kLean) return 1;
  if (value <= -kLean) return -1;
  if (held != 0 && value * held > kBack) return held;
  return 0;
}

}  // namespace

std::string gamepad_key(SDL_GameControllerButton button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return keys::kUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return keys::kDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return keys::kLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return keys::kRight;
    case SDL_CONTROLLER_BUTTON_A: return keys::kEnter;
    case SDL_CONTROLLER_BUTTON_B: return keys::kEsc;
    case SDL_CONTROLLER_BUTTON_X: return " ";
    case SDL_CONTROLLER_BUTTON_Y: return "s";
    case SDL_CONTROLLER_BUTTON_BACK: return "n";
    default: return {};
  }
}

Gamepads::~Gamepads() {
  for (auto& [id, pad] : open_) SDL_GameControllerClose(pad);
}

bool Gamepads::handle(const SDL_Event& e, const std::function<void(const std::string&)>& key,
                      const std::function<void()>& pause) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
        if (open_.count(id))
          SDL_GameControllerClose(pad);  // told twice (at start-up SDL may)
        else
          open_[id] = pad;
      }
      return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      const auto it = open_.find(e.cdevice.which);
      if (it != open_.end()) {
        SDL_GameControllerClose(it->second);
        open_.erase(it);
      }
      sticks_.erase(e.cdevice.which);
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN: {
      const auto button = static_cast<SDL_GameControllerButton>(e.cbutton.button);
      if (button == SDL_CONTROLLER_BUTTON_START) {
        pause();
        return true;
      }
      if (const std::string text = gamepad_key(button); !text.empty()) key(text);
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      Stick& s = sticks_[e.caxis.which];
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
        const int d = direction(e.caxis.value, s.x);
        if (d != 0 && d != s.x) key(d > 0 ? keys::kRight : keys::kLeft);
        s.x = d;
      } else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
        const int d = direction(e.caxis.value, s.y);  // down is positive
        if (d != 0 && d != s.y) key(d > 0 ? keys::kDown : keys::kUp);
        s.y = d;
      }
      return true;
    }
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERDEVICEREMAPPED:
      return true;
    default:
      return false;
  }
}

}  // namespace vorn
