// The theatre's clock and controls in plain numbers: speeds keep the session's
// time (a minute at 4x takes a quarter of a minute), the pause holds it, and
// each key lands where the player expects, within the session.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "hosts/theatre/theatre.hpp"

namespace vorn {
namespace {

// Seven speeds from a quarter to sixteen times, each on a fresh clock: real_time_of gives the real
// time a place is due, and position must lead back from that time to the same place.
TEST(TheatreClock, EachSpeedPlaysAStretchInItsShareOfRealTime) {
  // 60 s of the session from 10 s on, started at a real 1000 ms.
  for (int faster = -2; faster <= 4; ++faster) {
    TheatreClock clock;
    // A new clock runs at 1x and each call doubles or halves it, so -2 gives 0.25x and 4 gives
    // 16x.
    for (int i = 0; i < std::abs(faster); ++i) faster > 0 ? clock.faster(0) : clock.slower(0);
    SCOPED_TRACE(clock.speed());
    // The real time comes first, the place second. Jumping after the speed is set ties 10000 to
    // real 1000, so the speed calls made at real 0 leave no trace in the sums.
    clock.jump(1000, 10000);
    const double took = clock.real_time_of(70000, 1000) - 1000;
    // Within a hundredth of the expected time: at 16x that is 3750 ms, give or take 37.5. The
    // check after it is the strict one, there and back to 70000.
    EXPECT_NEAR(took, 60000 / clock.speed(), 60000 / clock.speed() / 100);
    EXPECT_DOUBLE_EQ(clock.position(1000 + took), 70000);
  }
}

// One clock goes through the whole test, so each step starts from the place and speed the one
// before left, and the order matters.
TEST(TheatreClock, ChangingSpeedOrPausingKeepsThePositionAndOnlyTheRateChanges) {
  TheatreClock clock;
  clock.jump(0, 0);
  EXPECT_DOUBLE_EQ(clock.position(2000), 2000);
  clock.faster(2000);  // 2x
  clock.faster(2000);  // 4x
  EXPECT_DOUBLE_EQ(clock.speed(), 4);
  EXPECT_DOUBLE_EQ(clock.position(2000), 2000);
  // 60 s of the session at 4x: 15 s of real time.
  EXPECT_DOUBLE_EQ(clock.position(17000), 62000);
  clock.pause(17000);
  EXPECT_DOUBLE_EQ(clock.position(99000), 62000);
  // Paused at 62000, the clock never reaches a place ahead, so the wait for 63000 has no end.
  EXPECT_EQ(clock.real_time_of(63000, 99000), std::numeric_limits<double>::infinity());
  // A place behind is due now: the answer is the real time passed in, not an earlier one.
  EXPECT_DOUBLE_EQ(clock.real_time_of(61000, 99000), 99000);  // already there
  // The 83 s spent paused don't count: 250 ms at 4x from 62000 gives 63000.
  clock.play(100000);
  EXPECT_DOUBLE_EQ(clock.position(100250), 63000);
  // A quarter and sixteen times are the ends.
  while (clock.faster(100250)) {}
  EXPECT_DOUBLE_EQ(clock.speed(), 16);
  // These loops end only because a change of speed returns false at the limit; from 16x down to
  // 0.25x takes six halvings.
  while (clock.slower(100250)) {}
  EXPECT_DOUBLE_EQ(clock.speed(), 0.25);
  EXPECT_DOUBLE_EQ(clock.position(100250), 63000);
}

TEST(Theatre, EachCommandLandsWithinTheSession) {
  struct Case {
    const char* what;
    double at;
    bool paused;
    TheatreCommand command;
    // A command that seeks gives its target even where the place doesn't change, as with a step
    // back at 0; nullopt means that the run can go on as it is.
    std::optional<double> seek;  // nullopt: no seek
    double then;                 // the position after it
  };
  constexpr double kEnd = 60000;
  // The previous marker depends on the pause: paused at 20014 it goes to 20000, but playing at
  // 20500 it skips to 10000, or repeated presses would keep falling back on the marker just
  // passed.
  const Case cases[] = {
      {"5 s on", 12000, true, TheatreCommand::Forward, 17000, 17000},
      {"5 s back", 12000, true, TheatreCommand::Back, 7000, 7000},
      {"5 s back near the start", 3000, true, TheatreCommand::Back, 0, 0},
      {"30 s on near the end", 45000, true, TheatreCommand::ForwardFar, kEnd, kEnd},
      {"30 s back", 45000, true, TheatreCommand::BackFar, 15000, 15000},
      {"a lane step on", 12000, true, TheatreCommand::StepForward, 12014, 12014},
      {"a lane step back", 12000, true, TheatreCommand::StepBack, 11986, 11986},
      {"a lane step back at the start", 0, true, TheatreCommand::StepBack, 0, 0},
      {"the next marker", 12000, true, TheatreCommand::NextMarker, 20000, 20000},
      {"the next marker from one", 20000, true, TheatreCommand::NextMarker, 30000, 30000},
      {"the next marker after the last", 31000, true, TheatreCommand::NextMarker, kEnd, kEnd},
      {"the previous marker, paused on one", 20000, true, TheatreCommand::PreviousMarker, 10000, 10000},
      {"the previous marker, paused past one", 20014, true, TheatreCommand::PreviousMarker, 20000, 20000},
      {"the previous marker, just past one while playing", 20500, false, TheatreCommand::PreviousMarker, 10000,
       10000},
      {"the previous marker before the first", 9000, true, TheatreCommand::PreviousMarker, 0, 0},
      {"the start", 33000, false, TheatreCommand::Start, 0, 0},
      {"the end", 33000, false, TheatreCommand::End, kEnd, kEnd},
      {"pause", 33000, false, TheatreCommand::PlayPause, std::nullopt, 33000},
      {"play at the end starts over", kEnd, true, TheatreCommand::PlayPause, 0, 0},
      {"faster", 33000, true, TheatreCommand::Faster, std::nullopt, 33000},
      {"leave", 33000, true, TheatreCommand::Leave, std::nullopt, 33000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The markers are given out of order, so that the next one after 12000 must be 20000 and not
    // the 30000 listed first.
    Theatre t(kEnd, {30000, 10000, 20000}, 14);
    // Jump, pause, command and position all use real 500, so the cases left playing don't drift
    // from their place.
    t.clock().jump(500, c.at);
    if (c.paused) t.clock().pause(500);
    EXPECT_EQ(t.command(c.command, 500), c.seek);
    EXPECT_DOUBLE_EQ(t.position(500), c.then);
  }
}

TEST(Theatre, AStepPausesAndPlayGoesOnFromWhereItStands) {
  Theatre t(60000, {}, 14);
  t.clock().jump(0, 1000);
  // It played 500 ms from 1000 before the step, so the step of 14 counts from 1500.
  EXPECT_EQ(t.command(TheatreCommand::StepForward, 500), 1514);
  EXPECT_TRUE(t.clock().paused());
  EXPECT_DOUBLE_EQ(t.position(9000), 1514);
  // Away from the end, play asks for no seek; one more second of real time then takes 1514 to
  // 2514.
  EXPECT_EQ(t.command(TheatreCommand::PlayPause, 9000), std::nullopt);
  EXPECT_DOUBLE_EQ(t.position(10000), 2514);
  // Played past its end, the session stands at the end.
  EXPECT_DOUBLE_EQ(t.position(1e9), 60000);
  EXPECT_TRUE(t.at_end(1e9));
}

// One set of keys for the window and the page, named as browsers name them.
TEST(Theatre, KeysGiveTheirCommands) {
  using C = TheatreCommand;
  struct Case {
    const char* key;
    bool shift;
    std::optional<C> command;
  } cases[] = {
      {" ", false, C::PlayPause},          {"Pause", false, C::PlayPause},       {"F3", false, C::PlayPause},
      {"ArrowLeft", false, C::Back},       {"ArrowLeft", true, C::BackFar},      {"ArrowRight", false, C::Forward},
      {"ArrowRight", true, C::ForwardFar}, {",", false, C::StepBack},            {".", false, C::StepForward},
      {"PageUp", false, C::PreviousMarker}, {"PageDown", false, C::NextMarker},  {"Home", false, C::Start},
      {"End", true, C::End},               {"-", false, C::Slower},              {"+", true, C::Faster},
      {"=", false, C::Faster},             {"Escape", false, C::Leave},          {"Enter", false, std::nullopt},
      {"a", false, std::nullopt},          {"", false, std::nullopt},            {"ArrowUp", false, std::nullopt},
  };
  // The quotes in the message make the space and the empty key visible when a case fails.
  for (const Case& c : cases) EXPECT_EQ(theatre_command_of_key(c.key, c.shift), c.command) << '"' << c.key << '"';
}

TEST(Theatre, TheMarkersAroundAMomentBoundItsClip) {
  const Theatre t(60000, {10000, 20000}, 14);
  Theatre at = t;
  // Jumps and asks at the same real 0, so the playing clock adds nothing to the moment.
  const auto around = [&](double ms) {
    at.clock().jump(0, ms);
    return at.markers_around(0);
  };
  // Before the first marker the session's start bounds the clip, and after the last one its length
  // does. A moment right on a marker belongs to the stretch that begins there.
  EXPECT_EQ(around(5000), std::make_pair(0.0, 10000.0));
  EXPECT_EQ(around(10000), std::make_pair(10000.0, 20000.0));
  EXPECT_EQ(around(25000), std::make_pair(20000.0, 60000.0));
}

TEST(Theatre, TimesReadAsMinutesAndSeconds) {
  struct Case {
    double ms;
    const char* text;
  };
  // Part seconds are dropped, not rounded, so 999 ms still reads 0:00, and a time below zero reads
  // as zero.
  for (const Case c : {Case{0, "0:00"}, Case{999, "0:00"}, Case{65000, "1:05"}, Case{600000, "10:00"},
                       Case{-5, "0:00"}})
    EXPECT_EQ(minutes_and_seconds(c.ms), c.text) << c.ms;
}

TEST(Theatre, ThePointerOnTheBarStandsForItsShareOfTheSession) {
  // The picture's left, top, width and height: the bar leaves 40 free at each side, so 100 + 40 =
  // 140 and 800 - 80 = 720.
  const TimelineBar bar = timeline_bar(100, 50, 800, 600);
  EXPECT_EQ(bar.x, 140);
  EXPECT_EQ(bar.w, 720);
  EXPECT_DOUBLE_EQ(bar.fraction_at(bar.x), 0);
  EXPECT_DOUBLE_EQ(bar.fraction_at(bar.x + bar.w / 2), 0.5);
  // A pointer dragged off either side of the bar holds to its nearer end.
  EXPECT_DOUBLE_EQ(bar.fraction_at(0), 0);
  EXPECT_DOUBLE_EQ(bar.fraction_at(5000), 1);
  EXPECT_TRUE(bar.holds(bar.x + 10, bar.y + bar.h / 2));
  EXPECT_FALSE(bar.holds(bar.x + 10, bar.y - 10 * bar.h));
  // The bar stands inside the picture, near its foot.
  EXPECT_LT(bar.y + bar.h, 50 + 600);
  // The bar's top must lie below 500, in the last quarter of a picture that runs from 50 to 650.
  EXPECT_GT(bar.y, 50 + 600 * 3 / 4);
  Theatre t(80000, {}, 14);
  // A quarter of the bar is 180 of 720, so 0.25 of 80000. A share above 1 stops at the session's
  // end.
  EXPECT_DOUBLE_EQ(t.drag_to(bar.fraction_at(bar.x + bar.w / 4), 0), 20000);
  EXPECT_DOUBLE_EQ(t.drag_to(2, 0), 80000);
}

}  // namespace
}  // namespace vorn
