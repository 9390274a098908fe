/*
 * Moves a clock reading forward by counting hundredths of a second since midnight, and checks and
 * reads such a time from text.
 */
#include "machine/time_of_day.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace vorn {

TimeOfDay time_of_day_after(const TimeOfDay& start, double elapsed_ms) {
  constexpr long long kDayCentis = 24LL * 60 * 60 * 100;
  const long long start_centis =
      ((start.hours * 60LL + start.minutes) * 60 + start.seconds) * 100 + start.hundredths;
  // A zero or negative elapsed time counts as no ticks, so the start comes back.
  const double ticks = elapsed_ms > 0 ? std::floor(elapsed_ms / kTickMs) : 0.0;
  // Rounding down the total, not each tick, keeps the error from growing: 100 ms is one tick, 5
  // hundredths.
  long long centis = start_centis + static_cast<long long>(std::floor(ticks * kTickMs / 10.0));
  centis %= kDayCentis;
  TimeOfDay t;
  t.hundredths = int(centis % 100);
  centis /= 100;
  t.seconds = int(centis % 60);
  centis /= 60;
  t.minutes = int(centis % 60);
  t.hours = int(centis / 60);
  return t;
}

bool parse_time_of_day(const char* text, TimeOfDay& out) {
  int h = 0, m = 0, s = 0, c = 0, used = 0;
  const std::size_t n = std::strlen(text);
  if (n == 8) {
    if (std::sscanf(text, "%2d:%2d:%2d%n", &h, &m, &s, &used) != 3 || used != 8) return false;
  } else if (n == 11) {
    if (std::sscanf(text, "%2d:%2d:%2d.%2d%n", &h, &m, &s, &c, &used) != 4 || used != 11) return false;
  } else {
    return false;
  }
  // sscanf's %2d also takes blanks and signs, so " 1:+2:03" gets this far and fails here.
  for (std::size_t i = 0; i < n; ++i) {
    const bool sep = i == 2 || i == 5 || i == 8;
    if (!sep && (text[i] < '0' || text[i] > '9')) return false;
  }
  if (h > 23 || m > 59 || s > 59 || c > 99) return false;
  out = TimeOfDay{h, m, s, c};
  return true;
}

}  // namespace vorn
