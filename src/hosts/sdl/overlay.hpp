// Texts the window draws over the game's picture ("PAUSA", and messages of
// the window's own), in the game's 8 x 8 letters. They are the window's, never
// the emulated screen's: dumps, checksums and recordings don't see them.
//
//   overlay.show("pause", {.text = "PAUSA", .place = OverlayText::Place::Centre, .dim = true});
//   overlay.show("volume", {.text = "Volume 70%", .place = OverlayText::Place::Bottom, .until_ms = now + 1500});
//   overlay.hide("pause");
//
// One text per name: showing a name again replaces its text. The host draws
// the overlay after the picture at every present and presents again when
// changed() says so or a text's time runs out (next_expiry).
#pragma once

#include <limits>
#include <map>
#include <cstdint>
#include <string>
#include <string_view>

struct SDL_Renderer;
struct SDL_Rect;
struct SDL_Texture;

namespace vorn {

struct OverlayText {
  enum class Place { Centre, Top, Bottom };
  // Code page 437 bytes, as the game's own texts are.
  std::string text;
  Place place = Place::Centre;
  // The picture under it is darkened (for a text that stops the game).
  bool dim = false;
  // When it goes away by itself, in the host's real milliseconds.
  double until_ms = std::numeric_limits<double>::infinity();
};

// The colours of drawn letters, as ARGB; an edge of 0 draws none.
struct LetterColours {
  std::uint32_t ink = 0, paper = 0, edge = 0;
};
// `text` in the game's 8 x 8 letters, `pad` pixels of paper around it, as a
// texture of width x height that blends over the picture; null when the
// renderer can't make it. The caller destroys it.
SDL_Texture* letters_texture(SDL_Renderer* renderer, std::string_view text, const LetterColours& colours, int pad,
                             int& width, int& height);

class Overlay {
 public:
  Overlay() = default;
  ~Overlay();
  Overlay(const Overlay&) = delete;
  Overlay& operator=(const Overlay&) = delete;

  void show(const std::string& name, OverlayText text);
  void hide(const std::string& name);
  bool shown(const std::string& name) const { return items_.count(name) != 0; }

  // Something was shown or hidden since the last draw.
  bool changed() const { return changed_; }
  // The first moment a text goes away by itself (infinity if none will).
  double next_expiry() const;
  // Drops the texts whose time is up (then changed() is true).
  void expire(double now_ms);
  // Draws over the picture placed at `picture` in the window.
  void draw(SDL_Renderer* renderer, const SDL_Rect& picture);
  // The renderer is gone or was made again: textures are made afresh.
  void forget_textures();

 private:
  struct Item {
    OverlayText text;
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
  };
  void make_texture(SDL_Renderer* renderer, Item& item);

  std::map<std::string, Item> items_;
  bool changed_ = false;
};

}  // namespace vorn
