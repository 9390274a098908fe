#include "hosts/sdl/message_box.hpp"

#include <SDL.h>

#include <cstdlib>

namespace vorn {

void show_message_box(const std::string& title, const std::string& text) {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!(display && *display) && !(wayland && *wayland)) return;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr);
}

}  // namespace vorn
