/*
 * Checks the speaker at each stage from music text to samples. The tests that build a Fixture call
 * play_tune and sound_tone on a PC whose host has a manual clock, so host.t shows how long a call
 * held the program and host.notes shows what was sent to the speaker. One PC keeps its octave and
 * its queue from call to call, so the order of calls within a test matters. The MusicString tests
 * call the parser directly, and the Synth tests add notes by hand and examine the rendered
 * samples. The last test takes the whole path through run_headless into a WAV file and measures
 * that.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <limits>
#include <string>
#include <vector>

#include "machine/fatal.hpp"
#include "hosts/headless/headless_host.hpp"
#include "machine/music_string.hpp"
#include "machine/pc.hpp"
#include "machine/speaker.hpp"
#include "hosts/speaker_wav.hpp"
#include "hosts/synth.hpp"
#include "sound_measure.hpp"
#include "sound_test_host.hpp"

using namespace vorn;
using vorn::testing::SoundTestHost;
using vorn::testing::Sounding;
using vorn::testing::read_wav;
using vorn::testing::soundings;

namespace {

// The sounding notes of a recording (silences left out), as their frequencies.
std::vector<int> heard(const std::vector<Note>& notes, std::size_t from = 0) {
  std::vector<int> hz;
  // A caller passes the size of notes before a tune as from, so that only the entries added since
  // then are looked at.
  for (std::size_t i = from; i < notes.size(); ++i)
    if (notes[i].hz) hz.push_back(notes[i].hz);
  return hz;
}

// The notes must follow each other without gaps.
void expect_back_to_back(const std::vector<Note>& notes, std::size_t from = 0) {
  // The loop starts one past from, so a pause between the entry at from and an earlier tune is
  // allowed. With fewer than two entries nothing is compared.
  for (std::size_t i = from + 1; i < notes.size(); ++i) EXPECT_DOUBLE_EQ(notes[i].start_ms, notes[i - 1].end_ms) << i;
}

// A new Fixture means time 0, no queued sound and the starting octave.
struct Fixture {
  // Must stay above pc: members are built in the order they are declared, and pc is built from
  // host.
  SoundTestHost host;
  PC pc{host, "."};
};

}  // namespace

// The game's tunes in the order a run meets them: each carries the octave of the one before.
TEST(Speaker, TheGamesTunesPlayAsWrittenAndHoldTheProgramToTheEnd) {
  struct Row {
    const char* text;
    std::vector<int> hz;
    // Used for the 7/8 check, so all notes within one row must have the same length.
    double note_ms;  // each note and pause of the tune
    double total_ms;
  };
  // A whole note lasts 2000 ms at the starting tempo, so L15 gives 133.3 ms and L50 gives 40 ms.
  // The rows can't be reordered: "L40abcd" names no octave and its a is 3520 Hz only because the
  // row before left octave 5.
  const Row rows[] = {
      {"L15ceg>c", {1047, 1319, 1568, 2093}, 2000.0 / 15, 2000.0 * 4 / 15},
      {"L50O5b", {3951}, 40, 40},
      {"L50O5c", {2093}, 40, 40},
      {"L40abcd", {3520, 3951, 2093, 2350}, 50, 200},
      {"L40abcde", {3520, 3951, 2093, 2350, 2637}, 50, 250},
      {"L40ababababab", {3520, 3951, 3520, 3951, 3520, 3951, 3520, 3951, 3520, 3951}, 50, 500},
  };
  // Shared by all the rows, since a new one for each would reset the octave to 4 and turn the 3520
  // of "L40abcd" into 1760.
  Fixture f;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    const double start = f.host.t;
    const std::size_t first = f.host.notes.size();
    f.pc.play_tune(r.text);
    EXPECT_NEAR(f.host.t - start, r.total_ms, 1e-6);
    EXPECT_EQ(heard(f.host.notes, first), r.hz);
    expect_back_to_back(f.host.notes, first);
    // Each note sounds for 7/8 of its length, then is silent for the last 1/8.
    for (std::size_t i = first; i < f.host.notes.size(); i += 2) {
      // The entries come in pairs, a note and its silence, which is why i steps by two. For L50
      // the note runs 35 ms and the silence ends 40 ms after the note began.
      EXPECT_NEAR(f.host.notes[i].end_ms - f.host.notes[i].start_ms, r.note_ms * 7 / 8, 1e-6);
      EXPECT_EQ(f.host.notes[i + 1].hz, 0);
      EXPECT_NEAR(f.host.notes[i + 1].end_ms - f.host.notes[i].start_ms, r.note_ms, 1e-6);
    }
    f.host.t += 1000;  // the game goes on between tunes
  }
  const double start = f.host.t;
  const std::size_t first = f.host.notes.size();
  // A whole rest of 2000 ms and a fortieth of 50 ms: rests take up time and have entries, but with
  // hz 0.
  f.pc.play_tune("P1P40");
  EXPECT_NEAR(f.host.t - start, 2050, 1e-6);
  EXPECT_TRUE(heard(f.host.notes, first).empty());
  expect_back_to_back(f.host.notes, first);
}

TEST(Speaker, TheOctaveCarriesFromTuneToTune) {
  struct Row {
    const char* before;
    std::vector<int> hz;
  };
  // The octave stops at its limits without an error: "O6>" stays at 6, where a is 7040 Hz, and
  // "O0<" stays at 0, where a is 110 Hz. The empty tune leaves the starting octave, 4.
  const Row rows[] = {
      {"", {1760, 1976, 1047, 1175}},
      {"L50O5c", {3520, 3951, 2093, 2350}},
      {"L15ceg>c", {3520, 3951, 2093, 2350}},
      {"O5<", {1760, 1976, 1047, 1175}},
      {"O6>", {7040, 7902, 4186, 4699}},
      {"O0<", {110, 123, 65, 73}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.before);
    Fixture f;
    f.pc.play_tune(r.before);
    const std::size_t first = f.host.notes.size();
    f.pc.play_tune("L40abcd");
    EXPECT_EQ(heard(f.host.notes, first), r.hz);
  }
}

// The arguments are the octave and the semitones above its C, so (2, 9) is the A of 440 Hz. The C
// of octave 0, 65.40625 Hz, doubled four times is exactly 1046.5; rounding halves to even would
// give 1046 there.
TEST(MusicString, NoteFrequenciesRoundHalvesUp) {
  EXPECT_EQ(note_frequency(2, 9), 440);
  EXPECT_EQ(note_frequency(4, 0), 1047);   // 1046.5
  EXPECT_EQ(note_frequency(4, 4), 1319);   // 1318.5
  EXPECT_EQ(note_frequency(5, 2), 2350);   // 2349.5
  EXPECT_EQ(note_frequency(5, 11), 3951);  // 3951
  EXPECT_EQ(note_frequency(0, 0), 65);     // 65.40625
  EXPECT_EQ(note_frequency(6, 11), 7902);
}

// The commands the game's tunes leave alone, each from the start state.
TEST(MusicString, TheRestOfTheNotation) {
  struct Row {
    const char* text;
    std::vector<MusicStep> steps;
  };
  // Each step is its whole length, the part that sounds, and the pitch. A quarter note is 500 ms
  // and sounds for 437.5. Every dot multiplies by 1.5, so "c4.." is 500 * 1.5 * 1.5 = 1125 ms. N
  // counts semitones from 1 at the lowest C: n34 is 12 * 2 + 9 + 1, the A of octave 2. Spaces are
  // skipped even inside a number, so " L 1 6 C " is a sixteenth.
  const Row rows[] = {
      {"c", {{500, 437.5, 1047}}},
      {"C8", {{250, 218.75, 1047}}},
      {"c#", {{500, 437.5, 1109}}},
      {"c+", {{500, 437.5, 1109}}},
      {"d-", {{500, 437.5, 1109}}},
      {"c-", {{500, 437.5, 988}}},      // the B below
      {"b#", {{500, 437.5, 2093}}},     // the C above
      {"c.", {{750, 656.25, 1047}}},
      {"c4..", {{1125, 984.375, 1047}}},
      {"p4.", {{750, 0, 0}}},
      {"t240 c", {{250, 218.75, 1047}}},
      {"ml c ms c mn c", {{500, 500, 1047}, {500, 375, 1047}, {500, 437.5, 1047}}},
      {"n0", {{500, 0, 0}}},
      {"n1 n34 n84", {{500, 437.5, 65}, {500, 437.5, 440}, {500, 437.5, 7902}}},
      {"l8 n34", {{250, 218.75, 440}}},
      {" L 1 6 C ", {{125, 109.375, 1047}}},
      {"o6>c", {{500, 437.5, 4186}}},
      {"o0<c", {{500, 437.5, 65}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    // A fresh state for each row, so that a tempo, length or octave set by one row can't reach the
    // next.
    MusicState st;
    std::vector<MusicStep> steps;
    read_music(r.text, st, steps);
    ASSERT_EQ(steps.size(), r.steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
      EXPECT_DOUBLE_EQ(steps[i].ms, r.steps[i].ms) << i;
      EXPECT_DOUBLE_EQ(steps[i].sound_ms, r.steps[i].sound_ms) << i;
      EXPECT_EQ(steps[i].hz, r.steps[i].hz) << i;
    }
  }
}

// Besides numbers out of range, the list has notes pushed past either end of the scale (O6B#,
// O0C-) and errors that follow a good note (L8c!). The 2000 dots multiply the length by 1.5 to the
// power 2000, which is more than a double can hold.
TEST(MusicString, MalformedStringsAreIllegalAndChangeNothing) {
  // The last: so many dots that the note would never end.
  for (const std::string& text : std::vector<std::string>{
           "L0", "L65", "L", "O7", "O", "P0", "P65", "P", "T31", "T256", "N85", "N", "C0", "C65", "O6B#", "O0C-", "MX",
           "M", "X", "Q", "H", "=", ";", "L999999999", "c$", "L8c!", "C" + std::string(2000, '.')}) {
    SCOPED_TRACE(text.substr(0, 20));
    MusicState st;
    // Neither the starting octave, 4, nor the 5 set by the text below, so any write to the state
    // shows.
    st.octave = 3;
    std::vector<MusicStep> steps;
    try {
      // The valid O5L16 in front would leave octave 5 and length 16 behind if the parser changed
      // the caller's state before it had read the whole text.
      read_music("O5L16" + text, st, steps);
      ADD_FAILURE() << "accepted";
    } catch (const Fatal& e) {
      EXPECT_EQ(e.message, "Illegal function call");
    }
    EXPECT_EQ(st.octave, 3);
    EXPECT_EQ(st.length, 4);
    EXPECT_TRUE(steps.empty());
  }
}

TEST(Speaker, TwoTonesInARow) {
  Fixture f;
  f.pc.sound_tone(3000, 0.4f);
  EXPECT_EQ(f.host.t, 0);  // the first returns at once
  f.pc.sound_tone(1000, 2.1f);
  // A tick is 1/18.2 second, so 0.4 ticks are about 21.98 ms. The literal is a float, as in the
  // call: a double 0.4 differs by more than EXPECT_DOUBLE_EQ allows.
  const double first_ms = 0.4f / 18.2 * 1000;
  EXPECT_DOUBLE_EQ(f.host.t, first_ms);  // the second waited for the first
  ASSERT_EQ(f.host.notes.size(), 2u);
  EXPECT_EQ(f.host.notes[0].hz, 3000);
  EXPECT_DOUBLE_EQ(f.host.notes[0].end_ms, first_ms);
  EXPECT_EQ(f.host.notes[1].hz, 1000);
  EXPECT_DOUBLE_EQ(f.host.notes[1].start_ms, first_ms);
  EXPECT_DOUBLE_EQ(f.host.notes[1].end_ms, first_ms + 2.1f / 18.2 * 1000);
  EXPECT_NEAR(f.pc.speaker().queue_end_ms(), 22.0 + 115.4, 0.1);
}

TEST(Speaker, TheSirenLoopRunsAtThePaceOfItsTones) {
  Fixture f;
  // From 1000 down to 100 in steps of 50 makes 19 tones of about 115.4 ms. Each call waits for the
  // tone before it, so the loop takes 18 of them, about 2077 ms.
  for (int hz = 1000; hz >= 100; hz -= 50) f.pc.sound_tone(hz, 2.1f);
  // 19 tones: the loop ends as the last one starts, which then sounds on.
  EXPECT_NEAR(f.host.t, 18 * 2.1 / 18.2 * 1000, 0.01);
  EXPECT_NEAR(f.pc.speaker().queue_end_ms(), 19 * 2.1 / 18.2 * 1000, 0.01);
  EXPECT_EQ(f.host.notes.size(), 19u);
  expect_back_to_back(f.host.notes);
}

TEST(Speaker, ATuneAfterAToneWaitsForItAndReturnsAfterBoth) {
  Fixture f;
  f.pc.sound_tone(800, 1.82f);  // 100 ms
  // Moves the clock into the middle of the tone. The tune must start at the tone's end, 100, and
  // not at 30; its 40 ms then bring the return to 140.
  f.host.t = 30;
  f.pc.play_tune("L50O5c");
  EXPECT_NEAR(f.host.t, 140, 1e-3);
  // The tone, the tune's note, and the silence that ends that note.
  ASSERT_EQ(f.host.notes.size(), 3u);
  EXPECT_NEAR(f.host.notes[1].start_ms, 100, 1e-3);
  EXPECT_EQ(f.host.notes[1].hz, 2093);
}

TEST(Speaker, AToneOfZeroHertzIsASilentStep) {
  Fixture f;
  f.pc.sound_tone(0, 18.2f);
  f.pc.sound_tone(440, 1.0f);
  EXPECT_NEAR(f.host.t, 1000, 1e-3);
  ASSERT_EQ(f.host.notes.size(), 2u);
  EXPECT_EQ(f.host.notes[0].hz, 0);
  EXPECT_NEAR(f.host.notes[0].end_ms, 1000, 1e-3);
}

TEST(Speaker, AToneOfLengthZeroStopsEverything) {
  Fixture f;
  f.pc.play_tune("MB L1 cdef");
  EXPECT_EQ(f.host.t, 0);  // background: the tune plays on while the program goes on
  f.host.t = 250;
  f.pc.sound_tone(1000, 0.0f);
  // The four whole notes would have lasted until 8000 ms; the stop reaches the host at the current
  // time and the queue ends there too.
  EXPECT_EQ(f.host.stops, std::vector<double>{250});
  EXPECT_EQ(f.pc.speaker().queue_end_ms(), 250);
  f.pc.sound_tone(500, 1.0f);  // plays at once
  EXPECT_EQ(f.host.t, 250);
  EXPECT_EQ(f.host.notes.back().start_ms, 250);
}

TEST(Speaker, TheBackgroundQueueHoldsThirtyTwoNotes) {
  Fixture f;
  // 40 staccato-free notes of 50 ms: legato gives one queue entry each.
  f.pc.play_tune("MB ML L40 cccccccccccccccccccccccccccccccccccccccc");
  // At 400 ms eight notes are over and 32 remain, counting the one that starts at that moment.
  EXPECT_NEAR(f.host.t, 8 * 50, 1e-6);  // waited for room for the last eight
  EXPECT_NEAR(f.pc.speaker().queue_end_ms(), 40 * 50, 1e-6);
}

TEST(Speaker, ArgumentErrorsAreIllegalFunctionCalls) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    int hz;
    float ticks;
    bool ok;
  };
  // The pitch may be 0 or 37 to 32767, and the length anything from 0 up to but not including
  // 65536. NaN has a row because every ordered comparison with it is false, so a test for "too
  // small or too large" alone would let it through.
  const Row rows[] = {{0, 1, true},     {37, 1, true},      {32767, 1, true},  {440, 65535.9f, true},
                      {1, 1, false},    {36, 1, false},     {-1, 1, false},    {32768, 1, false},
                      {440, -0.1f, false}, {440, 65536, false}, {440, nan, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.hz) + " " + std::to_string(r.ticks));
    Fixture f;
    if (r.ok) {
      EXPECT_NO_THROW(f.pc.sound_tone(r.hz, r.ticks));
    } else {
      try {
        f.pc.sound_tone(r.hz, r.ticks);
        ADD_FAILURE() << "accepted";
      } catch (const Fatal& e) {
        EXPECT_EQ(e.message, "Illegal function call");
      }
      // The arguments are checked before anything is queued, so a refused call leaves no note
      // behind.
      EXPECT_TRUE(f.host.notes.empty());
    }
  }
}

TEST(Speaker, TunesAndTonesAreLogged) {
  Fixture f;
  f.pc.play_tune("L50O5c");
  f.pc.sound_tone(3000, 0.4f);
  f.pc.sound_tone(1000, 2.1f);
  f.pc.sound_tone(4000, 0.1f);
  f.pc.sound_tone(800, 0.25f * 18.2f / 4.0f);
  // Ticks are written in the short form of a float, 0.4 and not 0.4000000059604645.
  const std::vector<std::string> expected = {
      R"("event":"tune","text":"L50O5c")",
      R"("event":"tone","hz":3000,"ticks":0.4)",
      R"("event":"tone","hz":1000,"ticks":2.1)",
      R"("event":"tone","hz":4000,"ticks":0.1)",
      R"("event":"tone","hz":800,"ticks":1.1375)",
  };
  EXPECT_EQ(f.host.events, expected);
}

namespace {

std::vector<std::int16_t> render(Synth& s, double from_ms, double to_ms) {
  // The count is cut to whole samples: 20 to 180 ms at 44100 Hz gives 7056.
  std::vector<std::int16_t> out(static_cast<std::size_t>((to_ms - from_ms) * s.rate() / 1000));
  s.render(from_ms, out);
  return out;
}

// The share of a signal's power at one frequency (one DFT bin, Hann window).
double energy_share(const std::vector<std::int16_t>& x, double hz, int rate) {
  std::complex<double> acc = 0;
  double window_sum = 0, power = 0;
  const double n = static_cast<double>(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / n);
    acc += w * x[i] * std::polar(1.0, -2 * std::numbers::pi * hz * i / rate);
    window_sum += w;
    power += double(x[i]) * x[i] / n;
  }
  // A real sine splits its strength between hz and -hz, hence the factor 2; dividing by window_sum
  // undoes the window's loss. A sine of amplitude A has power A * A / 2, so a pure tone at hz
  // gives about 1. A silent x would divide by zero.
  const double amplitude = 2 * std::abs(acc) / window_sum;
  return amplitude * amplitude / 2 / power;
}

}  // namespace

TEST(Synth, TheHighestNoteCarriesNoAliases) {
  Synth s(44100);
  s.add({0, 200, 7902});
  // Leaves out 20 ms at both ends, where the fades would spread power to other frequencies.
  const auto x = render(s, 20, 180);
  // A plain square wave would fold its third harmonic (23706 Hz) down to 20394 Hz.
  const double fundamental = energy_share(x, 7902, 44100);
  EXPECT_GT(fundamental, 0.99);
  EXPECT_LT(energy_share(x, 20394, 44100), 1e-6);
  // The fifth harmonic, 39510 Hz, would fold down to 4590 Hz.
  EXPECT_LT(energy_share(x, 44100 - 5 * 7902, 44100), 1e-6);
}

TEST(Synth, PeaksAtAQuarterOfFullScale) {
  for (int hz : {37, 440, 1047, 3951, 7902}) {
    SCOPED_TRACE(hz);
    Synth s(44100);
    s.add({0, 300, hz});
    int peak = 0;
    for (std::int16_t v : render(s, 0, 300)) peak = std::max(peak, std::abs(int(v)));
    // About 8192, give or take 655, at low and high pitches alike, though 37 Hz has hundreds of
    // harmonics below half the sample rate and 7902 Hz has none.
    EXPECT_NEAR(peak, 0.25 * 32767, 0.02 * 32767);
  }
}

TEST(Synth, ThePhaseRunsOnAcrossNoteBoundaries) {
  // Forty notes of 5 ms back to back sound exactly as one long note.
  Synth one(44100), many(44100);
  one.add({0, 200, 1047});
  // Each piece holds 5.235 cycles, so a phase that began anew at a boundary would change the
  // samples. A fade between the pieces would fail the exact comparison as well.
  for (int i = 0; i < 40; ++i) many.add({i * 5.0, i * 5.0 + 5, 1047});
  EXPECT_EQ(render(one, 0, 210), render(many, 0, 210));
}

TEST(Synth, SoundStartsAndStopsWithoutAStep) {
  Synth s(44100);
  s.add({10, 20, 1000});
  s.add({20, 25, 0});
  s.add({25, 30, 3000});
  const auto x = render(s, 0, 40);
  // Where the speaker starts or falls silent, its sound fades in or out over
  // a millisecond instead of jumping.
  auto loudest = [&](double from_ms, double to_ms) {
    int m = 0;
    for (auto i = static_cast<std::size_t>(from_ms * 44.1); i < static_cast<std::size_t>(to_ms * 44.1); ++i)
      m = std::max(m, std::abs(int(x[i])));
    return m / (0.25 * 32767);
  };
  for (double start : {10.0, 25.0}) {
    SCOPED_TRACE(start);
    EXPECT_EQ(loudest(start - 1, start), 0);
    EXPECT_GT(loudest(start + 0.3, start + 0.5), 0.2);
    EXPECT_LT(loudest(start + 0.3, start + 0.5), 0.6);
    EXPECT_GT(loudest(start + 1.2, start + 2), 0.9);
  }
  // The fade-out comes after the note's end: the sound is still at full level up to end and
  // reaches zero within 1.2 ms after it.
  for (double end : {20.0, 30.0}) {
    SCOPED_TRACE(end);
    EXPECT_GT(loudest(end - 1, end), 0.9);
    EXPECT_GT(loudest(end + 0.5, end + 0.7), 0.2);
    EXPECT_LT(loudest(end + 0.5, end + 0.7), 0.6);
    EXPECT_EQ(loudest(end + 1.2, end + 2), 0);
  }
  EXPECT_EQ(x[5 * 44], 0);
  EXPECT_EQ(x[35 * 44], 0);
  EXPECT_TRUE(s.idle(40));
}

TEST(Synth, StopCutsTheNoteThatSoundsAndDropsTheRest) {
  Synth s(44100);
  s.add({0, 100, 500});
  s.add({100, 200, 600});
  s.stop(50);
  const auto x = render(s, 0, 200);
  int last = 0;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (x[i]) last = static_cast<int>(i);
  // The note cut at 50 ms fades until about 51. Had the second note survived, the last nonzero
  // sample would lie near 200 ms.
  EXPECT_NEAR(last / 44.1, 51, 1);
}


// The recording of vorn-run --wav: a tone, a silent step, a tune.
TEST(SpeakerWav, PitchAndLengthAreMeasuredWithinOnePercent) {
  // The process id keeps test processes that run at the same time from writing the same file.
  const std::filesystem::path file = std::filesystem::temp_directory_path() / ("vorn-speaker-" + std::to_string(::getpid()) + ".wav");
  HeadlessOptions o;
  o.wav = file;
  const HeadlessResult r = run_headless(std::filesystem::temp_directory_path(), "wait 5000\n", o, [](PC& pc) {
    pc.sound_tone(1047, 9.1f);  // 500 ms
    pc.sound_tone(0, 9.1f);
    pc.play_tune("L2O5c");  // 875 ms of 2093 Hz, then 125 ms of silence
    return 0;
  });
  // 500 ms of tone, 500 of silence and 1000 of tune; the tune's closing silence counts, and it is
  // in the file's 88200 samples too.
  EXPECT_NEAR(r.end_ms, 2000, 0.01);
  int rate = 0;
  const auto samples = read_wav(file, rate);
  std::filesystem::remove(file);
  EXPECT_EQ(rate, 44100);
  EXPECT_NEAR(samples.size(), 88200, 1);
  const auto found = soundings(samples, rate);
  // Stops the test here if the count is wrong, because the loop below indexes both entries.
  ASSERT_EQ(found.size(), 2u);
  const Sounding expected[] = {{0, 500, 1047}, {1000, 1875, 2093}};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(found[k].hz, expected[k].hz, expected[k].hz * 0.01);
    EXPECT_NEAR(found[k].hz, expected[k].hz, 1.0);  // in fact within a hertz
    const double length = expected[k].end_ms - expected[k].start_ms;
    EXPECT_NEAR(found[k].end_ms - found[k].start_ms, length, length * 0.01);
    // A tenth of a millisecond is about four samples, so the silent step must have its exact
    // length for the second sound to start at 1000.
    EXPECT_NEAR(found[k].start_ms, expected[k].start_ms, 0.1);
  }
}
