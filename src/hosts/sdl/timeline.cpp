#include "hosts/sdl/timeline.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "hosts/sdl/overlay.hpp"
#include "hosts/theatre/theatre.hpp"

namespace vorn {

namespace {

// The game's own colours: yellow for what has played, light grey for the
// rest, white for the markers and the knob, on a see-through black.
constexpr SDL_Color kPlayed{0xFF, 0xFF, 0x55, 0xFF};
constexpr SDL_Color kToCome{0xAA, 0xAA, 0xAA, 0xFF};
constexpr SDL_Color kMarker{0xFF, 0xFF, 0xFF, 0xFF};
constexpr SDL_Color kBox{0x00, 0x00, 0x00, 0xF0};
constexpr std::uint32_t kInk = 0xFFFFFFFF;

void fill(SDL_Renderer* renderer, const SDL_Rect& r, SDL_Color c) {
  SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
  SDL_RenderFillRect(renderer, &r);
}

// The speed as the timeline says it: "\xAC x" for a quarter (the code page's
// own fraction), "2x" for twice.
std::string speed_text(double speed) {
  if (speed == 0.25) return "\xAC" "x";
  if (speed == 0.5) return "\xAB" "x";
  return std::to_string(int(speed)) + "x";
}

}  // namespace

void draw_timeline(SDL_Renderer* renderer, const SDL_Rect& picture, const Theatre& theatre, double real_ms,
                   bool clip_key) {
  const TimelineBar bar = timeline_bar(picture.x, picture.y, picture.w, picture.h);
  const double length = theatre.length_ms();
  const double at = theatre.position(real_ms);
  const auto x_of = [&](double ms) { return bar.x + int(std::lround(length > 0 ? ms / length * bar.w : 0)); };

  // The words: a play or pause sign, the time played and the whole, the speed.
  const std::string sign = theatre.clock().paused() ? std::string("\xBA") : std::string("\x10");
  const std::string words = sign + " " + minutes_and_seconds(at) + " / " + minutes_and_seconds(length) + "  " +
                            speed_text(theatre.clock().speed());
  const int scale = std::max(1, picture.h / 200);
  int tw = 0, th = 0;
  SDL_Texture* text = letters_texture(renderer, words, {.ink = kInk}, 0, tw, th);
  const SDL_Rect text_at{bar.x, bar.y - bar.h - th * scale, tw * scale, th * scale};
  int kw = 0, kh = 0;
  SDL_Texture* key = clip_key ? letters_texture(renderer, "V = video", {.ink = kInk}, 0, kw, kh) : nullptr;
  const SDL_Rect key_at{bar.x + bar.w - kw * scale, text_at.y, kw * scale, kh * scale};

  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  const int room = bar.h;
  // Across the whole picture, so that no half-covered row of the game's
  // shows at either side.
  fill(renderer, {picture.x, text_at.y - room, picture.w, bar.y + 2 * bar.h - text_at.y + room}, kBox);
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
  fill(renderer, {bar.x, bar.y, bar.w, bar.h}, kToCome);
  fill(renderer, {bar.x, bar.y, x_of(at) - bar.x, bar.h}, kPlayed);
  // A marker stands out above and below the bar.
  const int mark_w = std::max(1, bar.h / 3);
  for (const double m : theatre.markers())
    fill(renderer, {x_of(m) - mark_w / 2, bar.y - bar.h / 2, mark_w, 2 * bar.h}, kMarker);
  fill(renderer, {x_of(at) - bar.h / 2, bar.y - bar.h / 2, bar.h, 2 * bar.h}, kPlayed);
  for (auto [texture, at_rect] : {std::pair{text, &text_at}, std::pair{key, &key_at}}) {
    if (!texture) continue;
    SDL_RenderCopy(renderer, texture, nullptr, at_rect);
    SDL_DestroyTexture(texture);
  }
}

}  // namespace vorn
