// Screenshots: the screen as the player sees it, at 4:3, 640 x 480, each of
// the game's pixels repeated (no blur): a 640 x 200 screen's rows two or
// three times each, a 320 x 200 screen's pixels twice across as well.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/screen.hpp"

namespace vorn {

inline constexpr int kShotWidth = 640;
inline constexpr int kShotHeight = 480;

// The colour numbers of the picture, kShotWidth x kShotHeight times `scale`
// each way, row by row.
std::vector<std::uint8_t> screenshot_pixels(const Screen& screen, bool blink_on, int scale = 1);
// The same into `out`, which keeps its memory from picture to picture (a
// video's pictures are 20 MB each at scale 8).
void screenshot_pixels(const Screen& screen, bool blink_on, int scale, std::vector<std::uint8_t>& out);

// Blinking text is lit for a quarter of a second, then dark for as long, on
// the host's clock.
inline constexpr double kTextBlinkMs = 250;
inline bool blink_lit(double t_ms) {
  const double phase = t_ms - 2 * kTextBlinkMs * static_cast<double>(static_cast<long long>(t_ms / (2 * kTextBlinkMs)));
  return phase < kTextBlinkMs;
}

// A new file in `folder` named vorn-YYYY-MM-DD_HH-MM-SS and `extension`
// (".png") after local time `t`, with -2, -3, ... after it where one of that
// name is there: the name a screenshot or a clip is saved under.
std::filesystem::path fresh_file_name(const std::filesystem::path& folder, const std::tm& t,
                                      const std::string& extension);

// Saves the picture in `folder` (made when missing) as
// vorn-YYYY-MM-DD_HH-MM-SS.png after local time `t`, never over an older one;
// returns where it went. Throws std::runtime_error saying why it could not.
std::filesystem::path save_screenshot(const Screen& screen, bool blink_on, const std::filesystem::path& folder,
                                      const std::tm& t);

}  // namespace vorn
