// One byte of pixel bits (the top bit leftmost) spread over eight pixels: byte i
// of kSpread[b] is 1 when bit 7 - i of b is set. Multiplied by a colour it
// gives eight pixels of that colour on colour 0.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace vorn {

inline constexpr auto kSpread = [] {
  std::array<std::uint64_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b)
    for (unsigned i = 0; i < 8; ++i)
      if (b & (0x80u >> i)) t[b] |= std::uint64_t(1) << (8 * i);
  return t;
}();

// The eight pixels as bytes in memory order, leftmost first.
inline void store_eight(std::uint8_t* out, std::uint64_t eight) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &eight, 8);
  } else {
    for (int i = 0; i < 8; ++i) out[i] = std::uint8_t(eight >> (8 * i));
  }
}

}  // namespace vorn
