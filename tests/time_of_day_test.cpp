// The time of day vorn-run's --clock starts the machine at: HH:MM:SS with
// or without .cc, two digits a field, within a day; anything else is refused
// and leaves the clock as it was.
#include <gtest/gtest.h>

#include "machine/time_of_day.hpp"

namespace vorn {
namespace {

TEST(TimeOfDay, ClockTextIsTwoDigitsAFieldWithinADay) {
  struct Case {
    const char* text;
    bool ok;
    TimeOfDay want;
  };
  const Case cases[] = {
      {"21:04:33.27", true, {21, 4, 33, 27}},
      {"08:30:00", true, {8, 30, 0, 0}},
      {"00:00:00.00", true, {0, 0, 0, 0}},
      {"23:59:59.99", true, {23, 59, 59, 99}},
      {"24:00:00", false, {}},
      {"12:60:00", false, {}},
      {"12:00:60", false, {}},
      {"8:30:00", false, {}},      // one digit of hours
      {"08:30:00.5", false, {}},   // one digit of hundredths
      {" 8:30:00", false, {}},     // a blank where a digit stands
      {"+8:30:00", false, {}},
      {"08:30:00.-1", false, {}},
      {"08:30:00:00", false, {}},  // hundredths after a colon
      {"08.30.00", false, {}},
      {"7pm", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    TimeOfDay got{1, 2, 3, 4};
    EXPECT_EQ(parse_time_of_day(c.text, got), c.ok) << '"' << c.text << '"';
    const TimeOfDay want = c.ok ? c.want : TimeOfDay{1, 2, 3, 4};
    EXPECT_EQ(got.hours, want.hours) << c.text;
    EXPECT_EQ(got.minutes, want.minutes) << c.text;
    EXPECT_EQ(got.seconds, want.seconds) << c.text;
    EXPECT_EQ(got.hundredths, want.hundredths) << c.text;
  }
}

}  // namespace
}  // namespace vorn
