/*
 * Builds the path of an installed icon and gives the window the first candidate that libpng
 * decodes to RGBA, so the caller's order of candidates decides which size wins.
 */
#include "hosts/sdl/window_icon.hpp"

#include <SDL.h>
#include <png.h>

#include <memory>
#include <string>

namespace vorn {

namespace fs = std::filesystem;

fs::path installed_icon(const fs::path& data_dir, int size) {
  const std::string square = std::to_string(size) + "x" + std::to_string(size);
  // Data in /usr/share/vorn with size 48 gives /usr/share/icons/hicolor/48x48/apps/vorn.png; a
  // trailing slash on data_dir would make parent_path() drop only the slash.
  return data_dir.parent_path() / "icons" / "hicolor" / square / "apps" / "vorn.png";
}

bool set_window_icon(SDL_Window* window, const std::vector<fs::path>& candidates) {
  for (const fs::path& file : candidates) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) continue;
    // An icon is a few hundred pixels square; anything far larger is not ours.
    if (image.width == 0 || image.width > 1024 || image.height == 0 || image.height > 1024) {
      png_image_free(&image);
      continue;
    }
    // Set before PNG_IMAGE_SIZE, which depends on it: four bytes a pixel, so 48x48 takes 9216.
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
      png_image_free(&image);
      continue;
    }
    // The surface borrows pixels without copying, so pixels is declared first and outlives it.
    const std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> surface(
        SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), int(image.width), int(image.height), 32,
                                           int(PNG_IMAGE_ROW_STRIDE(image)), SDL_PIXELFORMAT_RGBA32),
        SDL_FreeSurface);
    if (!surface) continue;
    SDL_SetWindowIcon(window, surface.get());
    return true;
  }
  return false;
}

}  // namespace vorn
