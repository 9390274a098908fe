// The theatre's run on a fake clock, with a fake game that reads the
// recorded clock every 100 ms of a 10 s session: a seek ahead races on to the
// first reading past the place, one behind ends the run for a new one that
// races there, the recorded pace waits for each reading's real time, and a
// first run learns the session's length and moments.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

#include "hosts/theatre/theatre_run.hpp"

namespace vorn {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kSessionMs = 10000;
constexpr double kReadEveryMs = 100;

// A host on a fake real clock: it gives each reading of the recorded clock as
// the run answers (a race at once, a wait by moving the real clock on), ends
// a run when told to and begins another, and lets `act` use the controls
// before each reading. What it saw is kept for the test to look at.
struct FakeShowing {
  explicit FakeShowing(TheatreRun& r, double real_ms = 0) : run(r), real(real_ms) {}

  TheatreRun& run;
  double real;
  int runs = 0;
  // The readings given in sight, and the ones given racing.
  std::vector<double> shown, raced;
  // The reading each arrival was shown at.
  std::vector<double> arrived_at;

  // Plays runs until one ends by itself; `act` may use the controls before
  // any reading (it is told the reading and returns nothing).
  template <typename Act>
  void play(Act&& act) {
    for (;;) {
      ++runs;
      run.begin_run(real);
      if (one_run(act)) return;
    }
  }

  // One run of the game; false when the run was ended for another.
  template <typename Act>
  bool one_run(Act& act) {
    for (double ms = 0; ms <= kSessionMs; ms += kReadEveryMs) {
      act(ms, *this);
      for (;;) {
        const ClockAnswer a = run.clock_read(ms, real);
        if (std::holds_alternative<Restart>(a)) return false;
        if (std::holds_alternative<Race>(a)) {
          raced.push_back(ms);
          break;
        }
        if (run.take_arrival()) arrived_at.push_back(ms);
        const double due = std::get<WaitUntil>(a).real_ms;
        if (due <= real) {
          shown.push_back(ms);
          break;
        }
        if (!std::isfinite(due)) return true;  // paused for ever: the test is over
        real = due;
      }
    }
    return true;
  }
};

const auto kNothing = [](double, FakeShowing&) {};

TheatreRun run_of_session() { return TheatreRun(Theatre(kSessionMs, {3000, 7000}, 50)); }

TEST(TheatreRun, AtTheRecordedPaceEachReadingWaitsForItsRealTime) {
  TheatreRun run = run_of_session();
  FakeShowing showing(run);
  showing.play(kNothing);
  EXPECT_EQ(showing.runs, 1);
  EXPECT_TRUE(showing.raced.empty());
  EXPECT_EQ(showing.shown.size(), std::size_t(kSessionMs / kReadEveryMs) + 1);
  EXPECT_DOUBLE_EQ(showing.real, kSessionMs);
  EXPECT_TRUE(run.audible());
}

// Each seek, asked just before a reading, and where it must land: the first
// reading past the place is the first one shown, and a place behind where
// the run stands takes a new run (whose record files are put back first).
TEST(TheatreRun, ASeekRacesToTheFirstReadingPastThePlaceAndBackTakesANewRun) {
  struct Case {
    const char* name;
    double asked_before;
    TheatreCommand command;
    double arrives_at;
    int runs;
  };
  const Case cases[] = {
      {"ahead 5 s", 3000, TheatreCommand::Forward, 8000, 1},
      {"back 5 s", 8000, TheatreCommand::Back, 3000, 2},
      {"next marker", 5000, TheatreCommand::NextMarker, 7100, 1},
      {"previous marker", 5000, TheatreCommand::PreviousMarker, 3100, 2},
      {"a step back", 5000, TheatreCommand::StepBack, 4900, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int put_back = 0;
    TheatreRun run(Theatre(kSessionMs, {3000, 7000}, 50), [&] { ++put_back; });
    FakeShowing showing(run);
    bool asked = false;
    showing.play([&](double ms, FakeShowing& s) {
      if (ms == c.asked_before && !asked) {
        asked = true;
        s.run.command(c.command, s.real);
      }
    });
    EXPECT_EQ(showing.runs, c.runs);
    EXPECT_EQ(put_back, c.runs);
    ASSERT_EQ(showing.arrived_at.size(), 1u);
    EXPECT_DOUBLE_EQ(showing.arrived_at.front(), c.arrives_at);
    // Nothing was shown on the way there.
    for (double raced : showing.raced) EXPECT_LT(raced, c.arrives_at);
  }
}

// A place between the last reading given and the one the game waits for is
// the screen in view: no race and no new run, only the clock moves.
TEST(TheatreRun, APlaceTheScreenInViewStandsForArrivesAtOnce) {
  TheatreRun run = run_of_session();
  FakeShowing showing(run);
  showing.play([](double ms, FakeShowing& s) {
    if (ms == 5000 && s.arrived_at.empty()) s.run.seek(4950, s.real);
  });
  EXPECT_EQ(showing.runs, 1);
  EXPECT_TRUE(showing.raced.empty());
  ASSERT_EQ(showing.arrived_at.size(), 1u);
  EXPECT_DOUBLE_EQ(showing.arrived_at[0], 5000);
}

// Controls used during a race count from the place it races to, however
// long the race takes, and the theatre stands at the place on arrival.
TEST(TheatreRun, ControlsDuringARaceCountFromItsPlace) {
  TheatreRun run = run_of_session();
  run.begin_run(0);
  run.command(TheatreCommand::Forward, 0);
  EXPECT_TRUE(run.racing());
  EXPECT_FALSE(run.audible());
  EXPECT_DOUBLE_EQ(run.position(0), 5000);
  // Real time passes in the race; the place stays.
  run.command(TheatreCommand::Back, 900);
  run.command(TheatreCommand::StepForward, 900);
  EXPECT_DOUBLE_EQ(run.position(900), 50);
  EXPECT_TRUE(std::holds_alternative<Race>(run.clock_read(0, 950)));
  EXPECT_TRUE(std::holds_alternative<WaitUntil>(run.clock_read(100, 1000)));
  EXPECT_TRUE(run.take_arrival());
  EXPECT_FALSE(run.take_arrival());
  // Paused by the step, it stands at the place.
  EXPECT_DOUBLE_EQ(run.position(5000), 50);
  EXPECT_EQ(std::get<WaitUntil>(run.clock_read(100, 5000)).real_ms, kInfinity);
}

// At the end the last screen stays, paused, until the viewer asks for a
// place before it; playing again there starts from the beginning.
TEST(TheatreRun, TheEndHoldsUntilAPlaceBeforeItIsAsked) {
  TheatreRun run = run_of_session();
  run.begin_run(0);
  run.seek(kSessionMs, 0);  // End: a race to the last reading
  EXPECT_TRUE(std::holds_alternative<Race>(run.clock_read(kSessionMs, 10)));
  EXPECT_TRUE(run.ended(20)) << "the race arrives at the end";
  EXPECT_TRUE(run.theatre().clock().paused());
  EXPECT_EQ(std::get<WaitUntil>(run.at_end(30)).real_ms, kInfinity);
  run.command(TheatreCommand::End, 40);
  EXPECT_FALSE(std::holds_alternative<Restart>(run.at_end(50))) << "the end asked at the end";
  run.command(TheatreCommand::PlayPause, 60);
  EXPECT_TRUE(std::holds_alternative<Restart>(run.at_end(70)));
  run.begin_run(80);
  EXPECT_FALSE(run.racing()) << "from the start, nothing to race to";
  EXPECT_TRUE(run.audible());
}

// The first run learns the session: every reading races, each moment falls
// at the last reading given, and the theatre opens at the start on the
// session's whole length.
TEST(TheatreRun, AFirstRunLearnsTheSessionsLengthAndMoments) {
  TheatreRun run(50);
  ASSERT_TRUE(run.learning());
  FakeShowing showing(run);
  run.command(TheatreCommand::Forward, 0);  // nothing to seek in yet
  showing.play([](double ms, FakeShowing& s) {
    if (ms == 2000) s.run.moment(SessionMoment::GameStart);
    if (ms == 6000) s.run.moment(SessionMoment::Sextet);
  });
  EXPECT_EQ(showing.shown.size(), 0u);
  EXPECT_FALSE(run.ended(showing.real));
  ASSERT_FALSE(run.learning());
  EXPECT_DOUBLE_EQ(run.theatre().length_ms(), kSessionMs);
  // Told before the reading at 2 s: the moment came after the one before it.
  EXPECT_EQ(run.theatre().markers(), (std::vector<double>{1900, 5900}));
  ASSERT_EQ(run.moments().size(), 2u);
  EXPECT_EQ(run.moments()[1].moment, SessionMoment::Sextet);
  FakeShowing watched(run, showing.real);
  watched.play(kNothing);
  EXPECT_TRUE(watched.raced.empty());
  EXPECT_EQ(watched.shown.size(), std::size_t(kSessionMs / kReadEveryMs) + 1);
}

}  // namespace
}  // namespace vorn
