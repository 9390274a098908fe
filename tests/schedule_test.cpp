// The clock of the hosts that run in real time: a game keeps its pace however
// slow the display and however late the waits wake, a stall is caught up
// without racing, and a pause stops the game's time.
#include "hosts/schedule.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "game_fixture.hpp"
#include "machine/fatal.hpp"
#include "machine/pc.hpp"
#include "screens/pace.hpp"
#include "screens/game.hpp"
#include "screens/session.hpp"

namespace vorn {
namespace {

constexpr double kFrameMs = 1000.0 / 60;
constexpr double kMaxLagMs = 2 * kFrameMs;
// 494 sweeps of six lane steps lie between the first sweep and the time-up.
constexpr double kLeftAloneMs = 494 * 6 * kLaneStepMs;

// ---- the schedule by itself -------------------------------------------------

TEST(Schedule, AWaitThatWakesLateReadsItsDeadline) {
  Schedule s(kMaxLagMs);
  EXPECT_EQ(s.now(0), 0);
  // Woken 3 ms late, and 5 ms of work after it: the clock still reads 14.
  s.wait_ended(14, 17, true);
  EXPECT_EQ(s.now(22), 14);
  // So the next span ends at real 28, not 36.
  EXPECT_EQ(s.real_deadline(28), 28);
  s.wait_ended(28, 29, true);
  EXPECT_EQ(s.now(29.5), 28);
  EXPECT_NEAR(s.lag(29.5), 1.5, 1e-9);
}

TEST(Schedule, AKeyStartsTheNextSpanFromWhenItCame) {
  Schedule s(kMaxLagMs);
  s.wait_ended(14, 6.4, false);
  EXPECT_EQ(s.now(6.4), 6);  // whole milliseconds, never ahead of real time
  Schedule exact(kMaxLagMs, false);
  exact.wait_ended(14, 6.4, false);
  EXPECT_EQ(exact.now(6.4), 6.4);
}

TEST(Schedule, AFractionalDeadlineEndsAtTheNextWholeMillisecond) {
  Schedule s(kMaxLagMs);
  s.wait_ended(10.25, 10.3, true);
  EXPECT_EQ(s.now(10.5), 11);
  EXPECT_GE(s.now(10.5), 10.25);  // a loop waiting for 10.25 sees it has come
}

TEST(Schedule, TooFarBehindTheLagIsDroppedAndTheClockNeverGoesBack) {
  Schedule s(kMaxLagMs);
  s.wait_ended(14, 15, true);
  // Busy for half a second: the clock goes on from now, it doesn't stay at 14.
  EXPECT_EQ(s.now(514.6), 514);
  EXPECT_NEAR(s.lag(514.6), 0.6, 1e-9);
  // A wait for a moment that has long passed goes on from now, not from then.
  s.wait_ended(28, 515, true);
  EXPECT_EQ(s.now(515), 515);
  // A wait that wakes far too late starts afresh too.
  s.wait_ended(529, 900, true);
  EXPECT_EQ(s.now(900), 900);
  EXPECT_EQ(s.real_deadline(914), 914);
}

TEST(Schedule, APauseStopsTheClockAndTheScheduleGoesOnAfterIt) {
  Schedule s(kMaxLagMs);
  s.wait_ended(14, 15, true);
  s.pause(16);
  EXPECT_TRUE(s.paused());
  EXPECT_EQ(s.now(3000), 14);
  s.resume(5016);
  EXPECT_FALSE(s.paused());
  // Five seconds later in real time, the game is where it stopped: 2 ms
  // behind, with its next deadline five seconds later.
  EXPECT_EQ(s.now(5016), 14);
  EXPECT_EQ(s.lag(5016), 2);
  EXPECT_EQ(s.real_deadline(28), 5028);
  EXPECT_EQ(s.flowing(5016), 16);
}

// ---- a whole game on a real-time host ----------------------------------------

// A host in real time, as the window is: its waits sleep until the
// schedule's real deadline and always wake late, and showing the screen costs
// real time (a display that holds every present until its next frame).
class RealTimeHost : public Host {
 public:
  RealTimeHost(double present_ms, double overshoot_ms) : present_ms_(present_ms), overshoot_ms_(overshoot_ms) {}

  double now_ms() override { return schedule.now(real); }
  TimeOfDay time_of_day() override { return {}; }
  void poll(PC& pc) override { step(pc); }
  void wait(PC& pc, double deadline_ms, bool wake_on_key) override {
    for (;;) {
      step(pc);
      if (wake_on_key && !pc.keyboard().empty()) {
        schedule.wait_ended(deadline_ms, real, false);
        return;
      }
      const double due = schedule.real_deadline(deadline_ms);
      if (real >= due) {
        schedule.wait_ended(deadline_ms, real, true);
        return;
      }
      if (deadline_ms == std::numeric_limits<double>::infinity()) throw RunStopped{};
      // Sleep until the deadline or the next frame to show, and wake late.
      const double frame = dirty(pc) ? last_present_ + kFrameMs : due;
      real = std::max(real, std::min(due, frame)) + overshoot_ms_;
    }
  }
  void empty_read(PC&) override { reads.push_back(real); }

  // The time bar's first cell and the time-up message, in real time.
  std::optional<double> first_sweep, time_up;
  // Real times of the keyboard reads that found nothing.
  std::vector<double> reads;
  Schedule schedule{kMaxLagMs};
  double real = 0;
  // A stall of the whole machine when real time passes stall_at.
  std::optional<double> stall_at;
  double stall_ms = 0;
  // The player pauses for pause_ms when real time passes pause_at.
  std::optional<double> pause_at;
  double pause_ms = 0;
  // Screen versions shown while paused.
  std::vector<std::uint64_t> shown_while_paused;

 private:
  bool dirty(const PC& pc) const { return pc.screen().version() != shown_; }

  void step(PC& pc) {
    if (stall_at && real >= *stall_at) {
      stall_at.reset();
      real += stall_ms;
    }
    if (pause_at && real >= *pause_at) {
      pause_at.reset();
      schedule.pause(real);
      for (double end = real + pause_ms; real < end; real += kFrameMs) present(pc);
      shown_while_paused.push_back(pc.screen().version());
      schedule.resume(real);
    }
    const Cell& bar = pc.screen().cell(23, 24);
    if (!first_sweep && bar.ch == 0xDB && bar.fg == 10) first_sweep = real;
    if (!time_up && pc.screen().cell(23, 59).ch == 'T') time_up = real;
    // At most one present a frame, counted from the end of the last one.
    if (dirty(pc) && real >= last_present_ + kFrameMs) present(pc);
  }

  void present(PC& pc) {
    if (schedule.paused()) shown_while_paused.push_back(pc.screen().version());
    shown_ = pc.screen().version();
    real += present_ms_;
    last_present_ = real;
  }

  double present_ms_, overshoot_ms_;
  double last_present_ = -1e9;
  std::uint64_t shown_ = ~std::uint64_t(0);
};

struct LeftAlone {
  ProcessorClass processor;
  double present_ms;
  double overshoot_ms;
};

class GameInRealTime : public ::testing::TestWithParam<LeftAlone> {
 protected:
  // Plays a game left alone at difficulty 1 and gives the real time from
  // its first sweep to its time-up.
  double play(RealTimeHost& host) {
    PC pc(host, dir.path());
    Session session;
    session.processor = GetParam().processor;
    session.sound_on = false;
    session.difficulty = 1;
    session.object_names = {"", "Fiori", "Casa", "Dado", "Candele", "Posate",
                            "Maschera", "Ombrello", "Occhiali", "Luna", "Colonna"};
    play_game(pc, session);
    EXPECT_TRUE(host.first_sweep && host.time_up);
    return host.first_sweep && host.time_up ? *host.time_up - *host.first_sweep : 0;
  }

  testing::Workdir dir;
};

TEST_P(GameInRealTime, KeepsItsPace) {
  RealTimeHost host(GetParam().present_ms, GetParam().overshoot_ms);
  EXPECT_NEAR(play(host), kLeftAloneMs, kLeftAloneMs * 0.005);
}

TEST_P(GameInRealTime, CatchesUpAStallWithoutRacing) {
  RealTimeHost host(GetParam().present_ms, GetParam().overshoot_ms);
  host.stall_at = 10'000;
  host.stall_ms = 700;
  EXPECT_NEAR(play(host), kLeftAloneMs + 700, kLeftAloneMs * 0.005);
  // After the stall the lane steps come at their pace again: in no sweep's
  // time are there more than its six steps and the two or three of the lag.
  const auto after = std::lower_bound(host.reads.begin(), host.reads.end(), 10'700.0);
  ASSERT_NE(after, host.reads.end());
  // (The fast class reads the keyboard twice in a lane step without a key.)
  const std::size_t reads_per_step = GetParam().processor == ProcessorClass::Slow ? 1 : 2;
  std::size_t most = 0;
  for (auto it = after; it != host.reads.end(); ++it)
    most = std::max(most, std::size_t(std::lower_bound(it, host.reads.end(), *it + 6 * kLaneStepMs) - it));
  EXPECT_LE(most, (6 + 3) * reads_per_step);
}

TEST_P(GameInRealTime, APauseAddsItsLengthAndNothingMovesMeanwhile) {
  RealTimeHost host(GetParam().present_ms, GetParam().overshoot_ms);
  host.pause_at = 10'000;
  host.pause_ms = 5'000;
  EXPECT_NEAR(play(host), kLeftAloneMs + 5'000, kLeftAloneMs * 0.005);
  ASSERT_FALSE(host.shown_while_paused.empty());
  for (std::uint64_t v : host.shown_while_paused) EXPECT_EQ(v, host.shown_while_paused.front());
}

INSTANTIATE_TEST_SUITE_P(Displays, GameInRealTime,
                         ::testing::Values(LeftAlone{ProcessorClass::Slow, 16.7, 1.0},
                                           LeftAlone{ProcessorClass::Fast, 16.7, 1.0},
                                           LeftAlone{ProcessorClass::Slow, 2.0, 1.0},
                                           LeftAlone{ProcessorClass::Fast, 0.0, 0.0}),
                         [](const auto& info) {
                           return std::string(info.param.processor == ProcessorClass::Slow ? "Slow" : "Fast") +
                                  (info.param.present_ms > 10 ? "VsyncDisplay" : "QuickDisplay");
                         });

}  // namespace
}  // namespace vorn
