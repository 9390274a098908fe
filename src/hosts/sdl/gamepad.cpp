/*
 * Turns SDL's controller events into key texts and pause calls for the host. Gamepads::handle
 * opens and closes pads as they come and go, holding the handles in open_, and keeps each pad's
 * last stick directions in sticks_, both by SDL's instance id. Its result tells the caller whether
 * the event was one of those dealt with here.
 */
#include "hosts/sdl/gamepad.hpp"

#include "hosts/gamepad_keys.hpp"

namespace vorn {

// A button without a key gives an empty text, which handle does not pass on. Start is not listed
// because handle turns it into a pause before asking here.
std::string gamepad_key(SDL_GameControllerButton button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return pad_button_key(PadButton::Up);
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return pad_button_key(PadButton::Down);
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return pad_button_key(PadButton::Left);
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return pad_button_key(PadButton::Right);
    case SDL_CONTROLLER_BUTTON_A: return pad_button_key(PadButton::A);
    case SDL_CONTROLLER_BUTTON_B: return pad_button_key(PadButton::B);
    case SDL_CONTROLLER_BUTTON_X: return pad_button_key(PadButton::X);
    case SDL_CONTROLLER_BUTTON_Y: return pad_button_key(PadButton::Y);
    case SDL_CONTROLLER_BUTTON_BACK: return pad_button_key(PadButton::Back);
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
      // In this event alone, which is a device index; the other controller events carry the
      // instance id, so the id is asked of the opened pad.
      if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
        // SDL counts the opens of a pad, so closing here drops only the second one and the handle
        // in open_ stays good.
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
        const int d = stick_direction(e.caxis.value, s.x);
        // A key goes out only when the direction changes to a new push. Holding the stick sends
        // nothing more, and coming back to 0 is only remembered, so that the next push the same
        // way counts again.
        if (d != 0 && d != s.x) key(stick_key(false, d));
        s.x = d;
      } else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
        const int d = stick_direction(e.caxis.value, s.y);
        if (d != 0 && d != s.y) key(stick_key(true, d));
        s.y = d;
      }
      return true;
    }
    // Keys are sent on the press, so a release has nothing left to do.
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERDEVICEREMAPPED:
      return true;
    default:
      return false;
  }
}

}  // namespace vorn
