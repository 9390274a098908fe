// Numbers as the logs write them and the scripts read them: the shortest
// decimal that reads back as the same value, and plain decimals with a point.
// The C++ library of the browser build has no floating-point to_chars or
// from_chars, so these give the same text on every build.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

// The shortest text that reads back as v, as std::to_chars(v) writes it:
// fixed or scientific, whichever is shorter, fixed on a tie (0.4, 1.1375, 1e+20).
std::string shortest_text(double v);
std::string shortest_text(float v);

// A decimal of digits with at most one point ("12", "0.5", "3."), as
// std::from_chars with chars_format::fixed takes it, the whole text; no sign,
// exponent or blank. False when s is not one.
bool parse_decimal(std::string_view s, double& out);

}  // namespace vorn
