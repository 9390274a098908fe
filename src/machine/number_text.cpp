/*
 * Turns floating-point values into short decimal text and reads plain decimals back. A value is
 * first reduced to the fewest digits that still read back equal, with an exponent; the fixed and
 * scientific spellings are then both built and the shorter wins. Sign, zero, infinity and NaN are
 * dealt with beforehand, so the helpers see only finite positive values.
 */
#include "machine/number_text.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vorn {

namespace {

// The digits and decimal exponent of the shortest %e form that reads back
// as v: v = d.ddd x 10^exponent.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

template <typename T>
T read_back(const char* s) {
  // A float is parsed straight to float, since going through double would round twice and could
  // land on a neighbour.
  if constexpr (sizeof(T) == sizeof(float))
    return std::strtof(s, nullptr);
  else
    return std::strtod(s, nullptr);
}

template <typename T>
Decimal shortest_decimal(T v, int max_digits) {
  char buf[64];
  // Precision grows one digit at a time: 1.1375 stops at five, "1.1375e+00". With max_digits (17
  // for double, 9 for float) a value is sure to read back, so the loop ends there unchecked.
  for (int digits = 1;; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*e", digits - 1, static_cast<double>(v));
    if (digits >= max_digits || read_back<T>(buf) == v) break;
  }
  Decimal d;
  const std::string s = buf;
  const std::size_t e = s.find('e');
  for (std::size_t i = 0; i < e; ++i)
    if (s[i] >= '0' && s[i] <= '9') d.digits += s[i];
  d.exponent = std::atoi(s.c_str() + e + 1);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// A whole number in fixed form shows all its digits, exactly (2111731072,
// not 2111731100), as to_chars writes it.
std::string fixed_form(const Decimal& d, double v) {
  const int n = static_cast<int>(d.digits.size());
  // 0.05 has exponent -2, so one zero goes between the point and the 5.
  if (d.exponent < 0) return "0." + std::string(std::size_t(-d.exponent - 1), '0') + d.digits;
  if (d.exponent + 1 >= n) {
    std::string s(std::size_t(d.exponent) + 8, '\0');
    s.resize(std::size_t(std::snprintf(s.data(), s.size(), "%.0f", v)));
    return s;
  }
  return d.digits.substr(0, std::size_t(d.exponent + 1)) + "." + d.digits.substr(std::size_t(d.exponent + 1));
}

std::string scientific_form(const Decimal& d) {
  std::string s = d.digits.substr(0, 1);
  if (d.digits.size() > 1) s += "." + d.digits.substr(1);
  const int e = std::abs(d.exponent);
  s += d.exponent < 0 ? "e-" : "e+";
  if (e < 10) s += '0';
  return s + std::to_string(e);
}

template <typename T>
std::string shortest(T v, int max_digits) {
  if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  const std::string sign = std::signbit(v) ? "-" : "";
  if (v == 0) return sign + "0";
  const Decimal d = shortest_decimal(std::fabs(v), max_digits);
  const std::string fixed = fixed_form(d, std::fabs(static_cast<double>(v))), scientific = scientific_form(d);
  // 10000 ties with 1e+04 and stays fixed; 100000 is longer than 1e+05 and turns scientific.
  return sign + (scientific.size() < fixed.size() ? scientific : fixed);
}

}  // namespace

std::string shortest_text(double v) { return shortest(v, 17); }
std::string shortest_text(float v) { return shortest(v, 9); }

bool parse_decimal(std::string_view s, double& out) {
  bool digit = false, point = false;
  for (const char c : s) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (!digit) return false;
  // strtod needs a terminating null, which a string_view does not promise.
  out = std::strtod(std::string(s).c_str(), nullptr);
  return true;
}

}  // namespace vorn
