// The door between the emulated PC and whatever gives it time, input and
// output: the SDL window, the headless machine with its virtual clock, or
// the browser page.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

class PC;

struct TimeOfDay {
  int hours = 12, minutes = 0, seconds = 0, hundredths = 0;
};

// One step of the speaker: a frequency (0 for silence) from start to end, in
// the host's milliseconds.
struct Note {
  double start_ms = 0;
  double end_ms = 0;
  int hz = 0;
};

// What a host may be able to do beyond what every host does; the game asks
// through Host::has rather than trying and seeing.
enum class HostFeature {
  // Its time is virtual (the headless machine): it moves only as the game
  // waits, so a child program must not sound in real time.
  VirtualTime,
  // It has no processes to start (the browser page) and runs a child
  // command's program itself, through run_program.
  RunsPrograms,
};

// The moments of a session a replay's viewer may want to find again. The
// game tells them as they happen; the headless machine and the theatre keep them.
enum class SessionMoment {
  GameStart,        // a game's playfield is drawn and play begins
  Sextet,           // six equal objects scored
  ObjectCompleted,  // a sextet's symbol completed for the first time in its game
  TimeUp,           // the time bar ran out
  Victory,          // every object completed: the victory screen
  HighScore,        // a name entered into the high-score table, and the table written
};

// Their names, as vorn-run --markers prints them, in the order of the enum.
inline constexpr const char* kSessionMomentNames[] = {"game", "sextet", "object", "time-up", "victory", "high-score"};

inline const char* session_moment_name(SessionMoment m) { return kSessionMomentNames[static_cast<int>(m)]; }

// A moment of the session and when it came, on the session's clock: at the
// last reading of the clock the game was given before it told the moment.
struct TimedMoment {
  double ms = 0;
  SessionMoment moment = SessionMoment::GameStart;
  bool operator==(const TimedMoment&) const = default;
};

class Host {
 public:
  virtual ~Host() = default;

  // Milliseconds since the run began; never goes back.
  virtual double now_ms() = 0;
  // The time of day of the machine's clock.
  virtual TimeOfDay time_of_day() = 0;

  // Hand pending keystrokes to pc.keyboard() and show the screen if it is due.
  // Never blocks. May throw QuitRequested or RunStopped.
  virtual void poll(PC& pc) = 0;
  // Block until now_ms() reaches deadline_ms, or (with wake_on_key) until a
  // keystroke is in the queue, delivering input and showing the screen meanwhile.
  virtual void wait(PC& pc, double deadline_ms, bool wake_on_key) = 0;
  // A keyboard read found the queue empty.
  virtual void empty_read(PC&) {}

  // The speaker's notes, queued back to back; stop silences everything from at_ms.
  virtual void speaker_note(const Note&) {}
  virtual void speaker_stop(double /*at_ms*/) {}

  // A child program starts (true) or has ended (false). The window lets its
  // audio device go meanwhile, so that a program that plays sound (the voice
  // player) can have it on a device that takes one user at a time.
  virtual void child_running(bool /*running*/) {}

  // A program of a child command line, found in the working directory as
  // `program` (words[0] named it, the rest are its arguments), run by the
  // host itself to its end. Asked only of a host that has
  // HostFeature::RunsPrograms; on the others it is started as a process of
  // the system.
  virtual void run_program(PC&, const std::filesystem::path& /*program*/,
                           const std::vector<std::string>& /*words*/) {}

  // One event for the harness log: the JSON fields after "t", e.g.
  // R"("event":"tune","text":"L50O5c")". The window host ignores them.
  virtual void log(std::string_view /*fields*/) {}
  // Whether the events of the log go anywhere: the frequent ones (each tune
  // and tone) are not even put into words for a host that drops them, such as
  // the headless machine seeking in a replay. An event that ends the run
  // (fatal) is told whatever this says.
  virtual bool log_wanted() const { return true; }

  // A moment of the session, at now_ms(); kept apart from the log, which
  // stays what older vorns wrote.
  virtual void moment(SessionMoment) {}

  // Whether this host can do what not every host does.
  virtual bool has(HostFeature) const { return false; }
};

}  // namespace vorn
