// The window itself: opened through SDL at the size the player left it at
// (within the display), in or out of fullscreen, and the game's picture drawn
// in it at 4:3 as the PC's monitor showed it.
#pragma once

#include <SDL_rect.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosts/settings.hpp"
#include "hosts/sdl/window/no_display.hpp"
#include "machine/screen.hpp"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace vorn {

struct OpeningSize {
  int width = 0, height = 0;
  // Why the size the settings ask for is not the one it opens at, or empty.
  std::string refused;
};
// The size the window opens at: the one the settings give (0 x 0 for none)
// within the display's usable part (null when not known) and no smaller than
// the smallest window (a window far larger would mostly stand off-screen and
// still cost its memory); else the largest 4:3 window that sits comfortably
// on the display.
OpeningSize opening_size(int asked_width, int asked_height, const SDL_Rect* usable);

class Display {
 public:
  // Opens the window (and SDL's video with it) as the settings say; throws NoDisplay.
  explicit Display(const Settings& settings);
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  SDL_Window* window() const { return window_.get(); }
  SDL_Renderer* renderer() const { return renderer_.get(); }
  // The display's frame, or a 60 Hz one when it does not say.
  double frame_ms() const { return frame_ms_; }

  // The screen's picture, its blinking cells lit or not, made ready to draw.
  void take_picture(const Screen& s, bool lit);
  // Clears the window to black and draws the picture at 4:3 in it; where it stands.
  SDL_Rect draw_picture(Scaling scaling);
  void present();

  void toggle_fullscreen();
  bool fullscreen() const { return fullscreen_; }
  // The window's size out of fullscreen, kept while it is fullscreen.
  void note_window_size();
  int windowed_width() const { return windowed_width_; }
  int windowed_height() const { return windowed_height_; }

 private:
  // SDL's video, let go after the window (and when opening it fails).
  struct Video {
    Video();
    ~Video();
  };
  struct Destroy {
    void operator()(SDL_Window* w) const;
    void operator()(SDL_Renderer* r) const;
    void operator()(SDL_Texture* t) const;
  };
  Video video_;
  std::unique_ptr<SDL_Window, Destroy> window_;
  std::unique_ptr<SDL_Renderer, Destroy> renderer_;
  std::unique_ptr<SDL_Texture, Destroy> texture_;
  int texture_width_ = 0;
  std::vector<std::uint8_t> indexed_;
  double frame_ms_ = 1000.0 / 60;
  bool fullscreen_ = false;
  int windowed_width_ = 0, windowed_height_ = 0;
};

}  // namespace vorn
