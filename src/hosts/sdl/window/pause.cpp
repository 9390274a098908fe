/*
 * Keeps the reasons for a pause as separate flags, so that one ending does not cancel another.
 */
#include "hosts/sdl/window/pause.hpp"

namespace vorn {

void PauseReasons::window_event(Uint8 event) {
  switch (event) {
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN: hidden_ = true; break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_EXPOSED: hidden_ = false; break;
    case SDL_WINDOWEVENT_FOCUS_LOST: focus_lost_ = on_focus_loss_; break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: focus_lost_ = false; break;
    default: break;
  }
}

bool PauseReasons::begin() {
  const bool by_player = asked_;
  asked_ = false;
  return by_player;
}

void PauseReasons::end() {
  // Both are cleared even if no event said so; asked_ is left, so a request made since begin still
  // holds.
  hidden_ = false;
  focus_lost_ = false;
}

}  // namespace vorn
