// The log's numbers must read the same on every build: the hand-made
// shortest form is held against the library's to_chars here.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "machine/number_text.hpp"

namespace vorn {
namespace {

// Without a precision, to_chars gives the shortest text that reads back as the same value of that
// type. So 0.1f gives "0.1", not the digits of its nearest double. It adds no terminating zero,
// hence the end taken from the result.
template <typename T>
std::string library_text(T v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

TEST(NumberText, ShortestFormIsTheLibrarys) {
  // Picked for the awkward places: both zeros, the change between plain and exponent form, whole
  // numbers beyond exact range, and the smallest and largest values.
  const double doubles[] = {0.0, -0.0, 1, 21.5, 3600000, 1e15, 1e16, 1e20, 1e21, 123456789012345680.0, 0.1,
                            0.001, 0.0001, 1e-5, 1.5e-7, 2.0 / 3, 1e300, 5e-324, 123.456, -7.25,
                            std::numeric_limits<double>::max(), std::numeric_limits<double>::min()};
  for (double v : doubles) {
    EXPECT_EQ(shortest_text(v), library_text(v)) << v;
  }
  const float floats[] = {0.4f, 2.1f, 1.1375f, 0.1f, 18.2f / 16, 65535.f, 1e10f, 3e-5f, 1.f / 3, -0.5f};
  for (float v : floats) {
    EXPECT_EQ(shortest_text(v), library_text(v)) << v;
  }

  // And over every magnitude, from random bit patterns.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    float f;
    // The float takes the upper half of the same 64 bits.
    const std::uint32_t fbits = static_cast<std::uint32_t>(bits >> 32);
    std::memcpy(&f, &fbits, sizeof f);
    // Random bits can also form infinities and NaNs, which are left out of the comparison.
    if (std::isfinite(d)) {
      ASSERT_EQ(shortest_text(d), library_text(d)) << bits;
    }
    if (std::isfinite(f)) {
      ASSERT_EQ(shortest_text(f), library_text(f)) << fbits;
    }
  }
}

// At least one digit is needed, on either side of the point; signs, blanks, exponents and names
// are refused.
TEST(NumberText, DecimalsAreDigitsWithOnePoint) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  const Case cases[] = {{"12", true, 12},  {"0.5", true, 0.5}, {"3.", true, 3},    {".25", true, 0.25},
                        {"", false, 0},    {".", false, 0},    {"-1", false, 0},   {"+1", false, 0},
                        {"1e3", false, 0}, {"1.2.3", false, 0}, {" 1", false, 0}, {"0x10", false, 0},
                        {"inf", false, 0}, {"nan", false, 0}};
  for (const Case& c : cases) {
    // No accepted text can give -1, so a result that was never stored would show up.
    double v = -1;
    EXPECT_EQ(parse_decimal(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

}  // namespace
}  // namespace vorn
