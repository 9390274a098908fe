// The theatre's clock and where its controls lead, on a small timeline.
#include "hosts/theatre.hpp"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TheatreTimeline timeline() {
  TheatreTimeline t;
  t.length_ms = 60000;
  t.markers = {{2000, SessionMoment::GameStart}, {20000, SessionMoment::Sextet}, {40000, SessionMoment::TimeUp}};
  t.changes = {100, 114, 128, 142};
  return t;
}

TEST(TheatreClock, RunsAtItsSpeedAndStandsStillWhilePaused) {
  TheatreClock c;
  c.jump(1000, 5000);
  EXPECT_DOUBLE_EQ(c.position(1500), 5500);
  c.set_speed(1500, 4);  // 4×
  EXPECT_DOUBLE_EQ(c.position(2500), 5500 + 4000);
  c.play(2500, false);
  EXPECT_DOUBLE_EQ(c.position(9000), 9500);
  c.play(9000, true);
  EXPECT_DOUBLE_EQ(c.position(9250), 10500);
  // A speed beyond the ends stays at the end.
  c.set_speed(9250, 99);
  EXPECT_DOUBLE_EQ(c.speed(), 16);
  c.set_speed(9250, -3);
  EXPECT_DOUBLE_EQ(c.speed(), 0.25);
}

TEST(TheatrePlace, EachControlLeadsWhereItSays) {
  using C = TheatreControl;
  struct Case {
    C control;
    double from;
    bool playing;
    std::optional<double> to;
  } cases[] = {
      {C::Back, 12000, true, 7000},
      {C::Back, 3000, true, 0},
      {C::Forward, 12000, true, 17000},
      {C::Forward, 58000, true, 60000},
      {C::LongBack, 45000, true, 15000},
      {C::LongForward, 45000, true, 60000},
      {C::Start, 45000, true, 0},
      {C::End, 45000, true, 60000},
      {C::NextMarker, 2000, true, 20000},
      {C::NextMarker, 41000, true, 60000},
      {C::PreviousMarker, 30000, true, 20000},
      // Just after a marker, the one before it.
      {C::PreviousMarker, 20500, true, 2000},
      {C::PreviousMarker, 2500, true, 0},
      // Steps move from change to change, and only while paused.
      {C::StepForward, 114, false, 128},
      {C::StepForward, 120, false, 128},
      {C::StepForward, 142, false, 60000},
      {C::StepBack, 128, false, 114},
      {C::StepBack, 130, false, 128},
      {C::StepBack, 100, false, 0},
      {C::StepForward, 114, true, std::nullopt},
      {C::PlayPause, 114, true, std::nullopt},
      {C::Faster, 114, true, std::nullopt},
      {C::Leave, 114, false, std::nullopt},
  };
  const TheatreTimeline t = timeline();
  for (const Case& c : cases)
    EXPECT_EQ(theatre_place(c.control, t, c.from, c.playing), c.to)
        << "control " << int(c.control) << " from " << c.from;
}

}  // namespace
}  // namespace vorn
