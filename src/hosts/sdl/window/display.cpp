#include "hosts/sdl/window/display.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "hosts/datadir.hpp"
#include "hosts/sdl/window_icon.hpp"
#include "hosts/window_layout.hpp"

namespace vorn {

OpeningSize opening_size(int asked_width, int asked_height, const SDL_Rect* usable) {
  OpeningSize size{kMinWindowWidth, kMinWindowHeight, {}};
  if (asked_width > 0 && asked_height > 0) {
    const int most_w = usable ? usable->w : std::numeric_limits<int>::max();
    const int most_h = usable ? usable->h : std::numeric_limits<int>::max();
    size.width = std::max(std::min(asked_width, most_w), kMinWindowWidth);
    size.height = std::max(std::min(asked_height, most_h), kMinWindowHeight);
    std::string refused;
    if (size.width != asked_width) refused = "window_width = " + std::to_string(asked_width);
    if (size.height != asked_height)
      refused += (refused.empty() ? "" : " and ") + std::string("window_height = ") + std::to_string(asked_height);
    if (!refused.empty()) {
      const std::string range = usable ? " to " + std::to_string(std::max(most_w, kMinWindowWidth)) + " x " +
                                             std::to_string(std::max(most_h, kMinWindowHeight))
                                       : " or more";
      size.refused = refused + ": the window can be " + std::to_string(kMinWindowWidth) + " x " +
                     std::to_string(kMinWindowHeight) + range + " here; it opens at " + std::to_string(size.width) +
                     " x " + std::to_string(size.height);
    }
  } else if (usable) {
    for (int cand : {1600, 1280, 960}) {
      if (cand <= usable->w * 9 / 10 && cand * 3 / 4 <= usable->h * 9 / 10) {
        size.width = cand;
        size.height = cand * 3 / 4;
        break;
      }
    }
  }
  return size;
}

Display::Video::Video() {
  // Wayland needs the runtime directory; without it, trying only says so on
  // the terminal, so go straight to X11 or the console.
  if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("XDG_RUNTIME_DIR")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,KMSDRM");
  // The window's class (X11) and application id (Wayland) are the desktop
  // entry's name, so that docks show its icon and group its windows. SDL
  // reads them from the environment only; a player's own value stays.
  setenv("SDL_VIDEO_X11_WMCLASS", VORN_APP_ID, 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", VORN_APP_ID, 0);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0)
    throw NoDisplay(std::string("no display to open the window on (") + SDL_GetError() + ")");
}

Display::Video::~Video() { SDL_Quit(); }

void Display::Destroy::operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
void Display::Destroy::operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
void Display::Destroy::operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }

Display::Display(const Settings& settings) {
  // Without a display SDL falls back to drawing into memory; nobody would
  // see the game, so that counts as no display unless it was asked for.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (!SDL_getenv("SDL_VIDEODRIVER") && (driver == "offscreen" || driver == "dummy"))
    throw NoDisplay("no display to open the window on (is DISPLAY set?)");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  SDL_Rect usable;
  const bool bounded = SDL_GetDisplayUsableBounds(0, &usable) == 0;
  const OpeningSize size = opening_size(settings.window_width, settings.window_height, bounded ? &usable : nullptr);
  if (!size.refused.empty()) std::fprintf(stderr, "vorn: %s\n", size.refused.c_str());
  window_.reset(SDL_CreateWindow("vorn", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                                 SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
  if (!window_) throw NoDisplay(std::string("cannot open the window (") + SDL_GetError() + ")");
  windowed_width_ = size.width;
  windowed_height_ = size.height;
  // The icon the desktop shows for the game, from the icon theme it is
  // installed in (the build tree has one too).
  std::vector<std::filesystem::path> icons;
  for (const std::filesystem::path& data : installed_data_candidates(executable_path()))
    for (const int icon_size : {256, 128}) icons.push_back(installed_icon(data, icon_size));
  set_window_icon(window_.get(), icons);
  // No waiting for the display's frame in a present: the game's clock must
  // not stand still in it. The window presents at most once a frame itself.
  renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_ACCELERATED));
  if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
  if (!renderer_) throw NoDisplay(std::string("cannot draw in the window (") + SDL_GetError() + ")");
  // After the renderer, which may make the window anew without it.
  SDL_SetWindowMinimumSize(window_.get(), kMinWindowWidth, kMinWindowHeight);
  if (settings.fullscreen) toggle_fullscreen();
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window_.get()), &mode) == 0 && mode.refresh_rate > 0)
    frame_ms_ = 1000.0 / mode.refresh_rate;
}

Display::~Display() = default;

void Display::take_picture(const Screen& s, bool lit) {
  render_indexed(s, lit, indexed_);
  const int w = s.pixel_width();
  if (!texture_ || texture_width_ != w) {
    texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w,
                                     Screen::kHeight));
    texture_width_ = w;
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (texture_ && SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch) == 0) {
    for (int y = 0; y < Screen::kHeight; ++y) {
      auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + std::ptrdiff_t(y) * pitch);
      const std::uint8_t* src = indexed_.data() + std::size_t(y) * w;
      for (int x = 0; x < w; ++x) {
        const Rgb& c = kPalette[src[x] & 15];
        row[x] = 0xFF000000u | Uint32(c.r) << 16 | Uint32(c.g) << 8 | c.b;
      }
    }
    SDL_UnlockTexture(texture_.get());
  }
}

SDL_Rect Display::draw_picture(Scaling scaling) {
  // Every mode fills the same 4:3 picture, as on the PC's monitor; the rest
  // of the window stays black.
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(renderer_.get(), &ow, &oh);
  const PictureRect r = picture_rect(ow, oh, scaling);
  const SDL_Rect dst{r.x, r.y, r.w, r.h};
  SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
  SDL_RenderClear(renderer_.get());
  if (texture_) SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &dst);
  return dst;
}

void Display::present() { SDL_RenderPresent(renderer_.get()); }

void Display::toggle_fullscreen() {
  note_window_size();
  fullscreen_ = !fullscreen_;
  SDL_SetWindowFullscreen(window_.get(), fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void Display::note_window_size() {
  if (fullscreen_ || !window_) return;
  SDL_GetWindowSize(window_.get(), &windowed_width_, &windowed_height_);
}

}  // namespace vorn
