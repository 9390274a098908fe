// Where the 4:3 picture stands in the window; the rest stays black.
#pragma once

#include <algorithm>

#include "hosts/settings.hpp"

namespace vorn {

// The smallest window: below it "Menu" no longer reads as "Menu".
inline constexpr int kMinWindowWidth = 640;
inline constexpr int kMinWindowHeight = 480;

struct PictureRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PictureRect&) const = default;
};

// fit: the largest 4:3 picture that the output holds, centred. integer: the
// largest whole multiple of 640 x 480 (so every pixel of the game's screens
// is drawn alike); fit again where not even one fits.
constexpr PictureRect picture_rect(int out_w, int out_h, Scaling scaling) {
  if (scaling == Scaling::Integer) {
    const int times = std::min(out_w / kMinWindowWidth, out_h / kMinWindowHeight);
    if (times >= 1) {
      const int w = kMinWindowWidth * times, h = kMinWindowHeight * times;
      return {(out_w - w) / 2, (out_h - h) / 2, w, h};
    }
  }
  if (out_w * 3 > out_h * 4) {
    const int w = out_h * 4 / 3;
    return {(out_w - w) / 2, 0, w, out_h};
  }
  const int h = out_w * 3 / 4;
  return {0, (out_h - h) / 2, out_w, h};
}

}  // namespace vorn
