// The random numbers of the game: a 24-bit linear congruential generator.
#pragma once

#include <cstdint>

namespace vorn {

class Random {
 public:
  static constexpr std::uint32_t kStart = 0x50000;

  // x <- (x * 0xFD43FD + 0xC39EC3) mod 2^24; the value is x / 2^24.
  float random_unit();
  // Keeps the low byte of x; the upper 16 bits come from the seed's double.
  void seed_random(float v);

  std::uint32_t state() const { return x_; }
  void set_state(std::uint32_t x) { x_ = x & 0xFFFFFF; }

 private:
  std::uint32_t x_ = kStart;
};

}  // namespace vorn
