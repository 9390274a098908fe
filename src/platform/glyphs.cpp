// Placeholder: the glyph table lands with the display work.
#include "platform/screen.hpp"

namespace vorn {
const std::array<std::array<std::uint8_t, 8>, 256> kGlyphs{};
}  // namespace vorn
