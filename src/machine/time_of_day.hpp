// The time of day as the PC's clock gives it: it moves in whole ticks of the
// timer (1193182 / 65536 per second, about 18.2), shown in hundredths.
#pragma once

#include "machine/host.hpp"

namespace vorn {

// Milliseconds of one timer tick.
inline constexpr double kTickMs = 65536.0 * 1000.0 / 1193182.0;

// The clock that showed `start` after elapsed_ms have passed: whole ticks
// only, wrapping at midnight.
TimeOfDay time_of_day_after(const TimeOfDay& start, double elapsed_ms);

// Parses HH:MM:SS.cc (the hundredths may be left out); false if malformed.
bool parse_time_of_day(const char* text, TimeOfDay& out);

}  // namespace vorn
