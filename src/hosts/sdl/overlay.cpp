/*
 * Keeps a set of named texts and paints them over the game's picture, each as a small texture of 8
 * x 8 letters in an edged box. Showing a text only stores it; its texture is built by the first
 * draw that needs it, since only then is a renderer at hand. Showing, hiding and expiring raise
 * one shared flag that asks the host for a new present, and drawing clears it. The map entry owns
 * its texture, so whatever drops or replaces an entry destroys the texture first.
 */
#include "hosts/sdl/overlay.hpp"

#include <SDL.h>

#include <algorithm>
#include <vector>

#include "machine/screen.hpp"

namespace vorn {

namespace {

// A text stands in a black box with a white edge, one cell of room around it.
constexpr int kPad = 6;
constexpr Uint32 kInk = 0xFFFFFF55;   // yellow
constexpr Uint32 kPaper = 0xE0000000; // black, a little see-through
constexpr Uint32 kEdge = 0xFFFFFFFF;
// The picture under a dimming text keeps this much of its light.
constexpr Uint8 kDimAlpha = 150;

}  // namespace

Overlay::~Overlay() { forget_textures(); }

void Overlay::show(const std::string& name, OverlayText text) {
  Item& item = items_[name];
  // The same text again, perhaps with a new place or time, keeps its texture, because the pixels
  // depend on the text alone.
  if (item.texture && item.text.text == text.text) {
    item.text = std::move(text);
  } else {
    if (item.texture) SDL_DestroyTexture(item.texture);
    item = Item{std::move(text)};
  }
  changed_ = true;
}

void Overlay::hide(const std::string& name) {
  const auto it = items_.find(name);
  if (it == items_.end()) return;
  if (it->second.texture) SDL_DestroyTexture(it->second.texture);
  items_.erase(it);
  changed_ = true;
}

double Overlay::next_expiry() const {
  double t = std::numeric_limits<double>::infinity();
  for (const auto& [name, item] : items_) t = std::min(t, item.text.until_ms);
  return t;
}

void Overlay::expire(double now_ms) {
  // A text due exactly now goes too; erase hands back the next entry, so the loop must not step on
  // after it.
  for (auto it = items_.begin(); it != items_.end();) {
    if (it->second.text.until_ms <= now_ms) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = items_.erase(it);
      changed_ = true;
    } else {
      ++it;
    }
  }
}

void Overlay::forget_textures() {
  for (auto& [name, item] : items_)
    if (item.texture) {
      SDL_DestroyTexture(item.texture);
      item.texture = nullptr;
    }
}

SDL_Texture* letters_texture(SDL_Renderer* renderer, std::string_view text, const LetterColours& colours, int pad,
                             int& width, int& height) {
  // Ten letters with a pad of 6 give 10 * 8 + 12 = 92 by 8 + 12 = 20 pixels.
  const int w = int(text.size()) * 8 + 2 * pad, h = 8 + 2 * pad;
  std::vector<Uint32> pixels(std::size_t(w) * h, colours.paper);
  if (colours.edge) {
    for (int x = 0; x < w; ++x) pixels[x] = pixels[std::size_t(h - 1) * w + x] = colours.edge;
    for (int y = 0; y < h; ++y) pixels[std::size_t(y) * w] = pixels[std::size_t(y) * w + w - 1] = colours.edge;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Without the unsigned cast, a code such as 0xDB in the volume bar could index below the table
    // where char is signed.
    const auto& glyph = kGlyphs[static_cast<unsigned char>(text[i])];
    for (int gy = 0; gy < 8; ++gy)
      for (int gx = 0; gx < 8; ++gx)
        if (glyph[gy] & (0x80 >> gx)) pixels[std::size_t(pad + gy) * w + pad + int(i) * 8 + gx] = colours.ink;
  }
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
  if (!texture) return nullptr;
  SDL_UpdateTexture(texture, nullptr, pixels.data(), w * 4);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  width = w;
  height = h;
  return texture;
}

void Overlay::make_texture(SDL_Renderer* renderer, Item& item) {
  item.texture = letters_texture(renderer, item.text.text, {.ink = kInk, .paper = kPaper, .edge = kEdge}, kPad,
                                 item.width, item.height);
}

void Overlay::draw(SDL_Renderer* renderer, const SDL_Rect& picture) {
  // Cleared before the early return, so that hiding the last text does not ask for presents for
  // ever.
  changed_ = false;
  if (items_.empty()) return;
  const bool dim = std::any_of(items_.begin(), items_.end(), [](const auto& i) { return i.second.text.dim; });
  if (dim) {
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    // Black at alpha 150 leaves 105/255 of the picture, about 41%, applied once however many texts
    // ask for it.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, kDimAlpha);
    SDL_RenderFillRect(renderer, &picture);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
  }
  // Letters the size of the game's own on the 640-wide screens, twice over.
  const int scale = std::max(1, picture.h * 2 / 200);
  for (auto& [name, item] : items_) {
    if (!item.texture) make_texture(renderer, item);
    if (!item.texture) continue;
    // A long message takes smaller letters, so that it stays within the picture.
    const int fits = std::max(1, std::min(scale, picture.w * 9 / 10 / std::max(1, item.width)));
    // On a 1280 x 960 picture the scale is 9, but a 40-letter text, 332 wide, gets 1152 / 332 = 3
    // and spans 996.
    SDL_Rect dst{0, 0, item.width * fits, item.height * fits};
    dst.x = picture.x + (picture.w - dst.w) / 2;
    switch (item.text.place) {
      case OverlayText::Place::Centre: dst.y = picture.y + (picture.h - dst.h) / 2; break;
      case OverlayText::Place::Top: dst.y = picture.y + picture.h / 12; break;
      case OverlayText::Place::Bottom: dst.y = picture.y + picture.h - picture.h / 12 - dst.h; break;
    }
    SDL_RenderCopy(renderer, item.texture, nullptr, &dst);
  }
}

}  // namespace vorn
