// The game's numbers: 16-bit integers, single-precision reals, and the two ways
// a real becomes a whole number.
#pragma once

#include <cmath>
#include <cstdint>

namespace vorn {

// The game's whole numbers are 16-bit, as the old game's were: a number read
// from a record file must fit in 16 bits or the game stops with "Overflow",
// and the score stops at 32767. Values that only count or index are plain int.
using Int16 = std::int16_t;

// A real stored into an integer variable goes to the nearest whole number,
// halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
inline double round_half_even(double v) { return std::nearbyint(v); }

// The whole part of a real is the floor, also for negative values.
inline double whole_part(double v) { return std::floor(v); }

// Storing into a 16-bit variable: rounds halves to even and wraps like the
// machine's 16-bit registers would not; callers keep to the range, so the
// value is only narrowed.
inline Int16 to_int16(double v) { return static_cast<Int16>(static_cast<long>(round_half_even(v))); }

}  // namespace vorn
