/*
 * Produces random floats from a state that reseeding only partly replaces, so earlier draws still
 * matter.
 */
#include "machine/random.hpp"

#include <cstring>

namespace vorn {

float Random::random_unit() {
  x_ = static_cast<std::uint32_t>((std::uint64_t{x_} * 0xFD43FDu + 0xC39EC3u) & 0xFFFFFFu);
  // 24 bits fit a float exactly, so the result stays below 1.
  return static_cast<float>(x_) / 16777216.0f;
}

void Random::seed_random(float v) {
  const double d = v;
  unsigned char b[8];
  std::memcpy(b, &d, sizeof b);  // little-endian on every machine we build for
  const std::uint32_t lo = b[4] | (b[5] << 8);
  const std::uint32_t hi = b[6] | (b[7] << 8);
  const std::uint32_t w = (lo ^ hi) & 0xFFFF;
  // Seed 1.0 gives w = 0x3FF0; from kStart, x_ becomes 0x3FF000.
  x_ = (x_ & 0xFF) | (w << 8);
}

}  // namespace vorn
