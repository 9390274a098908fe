// Gamepads, through SDL's game controller API: plugged in and out at any
// time, each button typing the key the game knows it by.
#pragma once

#include <SDL.h>

#include <functional>
#include <map>
#include <string>

namespace vorn {

// The key text of a button, or empty for one that types nothing (Start is
// the window's pause, not a key).
std::string gamepad_key(SDL_GameControllerButton button);

class Gamepads {
 public:
  Gamepads() = default;
  ~Gamepads();
  Gamepads(const Gamepads&) = delete;
  Gamepads& operator=(const Gamepads&) = delete;

  // Takes the controller events: opens and closes pads as they come and go,
  // turns buttons and the left stick into keys, Start into a pause. False
  // for an event that is not a controller's.
  bool handle(const SDL_Event& e, const std::function<void(const std::string&)>& key,
              const std::function<void()>& pause);

 private:
  struct Stick {
    int x = 0, y = 0;  // -1, 0 or 1: the direction the stick is held in
  };
  std::map<SDL_JoystickID, SDL_GameController*> open_;
  std::map<SDL_JoystickID, Stick> sticks_;
};

}  // namespace vorn
