#include "hosts/web/web_theatre.hpp"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <system_error>
#include <variant>
#include <vector>

#include "formats/replay.hpp"
#include "formats/replay_link.hpp"
#include "hosts/headless/headless_host.hpp"
#include "hosts/theatre/theatre.hpp"
#include "hosts/theatre/theatre_run.hpp"
#include "machine/fatal.hpp"
#include "machine/pc.hpp"
#include "texts/words.hpp"

namespace fs = std::filesystem;

// What the theatre tells the page (the page's theatre script defines them).
// clang-format off
EM_JS(void, page_theatre_timeline, (double length_ms, const double* marker_ms, const int* kinds, int count,
                                    double shown_ms), {
  const markers = [];
  for (let i = 0; i < count; ++i)
    markers.push({ ms: HEAPF64[(marker_ms >> 3) + i], kind: HEAP32[(kinds >> 2) + i] });
  Module.vorn.theatreTimeline(length_ms, markers, shown_ms);
});
// The position at this moment, whether it runs and how fast; busy while the
// replay plays ahead to a place.
EM_JS(void, page_theatre_state, (double position_ms, int playing, double speed, int busy), {
  Module.vorn.theatreState(position_ms, !!playing, speed, !!busy);
});
// How far a long run without a picture has come (0 to 1): the first one,
// which learns the session, or one playing ahead to a place asked for.
EM_JS(void, page_theatre_progress, (double part, int first), { Module.vorn.theatreProgress(part, !!first); });
EM_JS(void, page_theatre_refused, (const char* message), { Module.vorn.theatreRefused(UTF8ToString(message)); });
EM_JS(void, page_theatre_left, (), { Module.vorn.theatreLeft(); });
// The answer to "Share this game": 0 and the link, 1 and the recording's
// size when it is too large for a link, 2 and why there is nothing to share.
EM_JS(void, page_shared, (int status, const char* text), { Module.vorn.shared(status, UTF8ToString(text)); });
// clang-format on

namespace vorn {

namespace {

constexpr const char* kReplayDir = "/replay";
constexpr const char* kDeliveredDir = "/delivered";
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// A run without a picture that lasts longer than this tells the page how far
// it has come, and again as often, so that the viewer sees it work.
constexpr double kProgressEveryMs = 250;
constexpr std::uint64_t kProgressLookEvery = 1024;

// What "Share this game" shares: the theatre's recording, else the page's own session's file.
std::string shared_bytes;
std::string session_file;

// The replay's game directory holds only what the recording carries, as
// every run begins.
void fresh_replay_dir(const Recording& rec) {
  std::error_code ec;
  fs::remove_all(kReplayDir, ec);
  fs::create_directories(kReplayDir, ec);
  if (ec) throw RecordingError(std::string("cannot make ") + kReplayDir + ": " + ec.message());
  restore_recorded_files(rec, kReplayDir);
}

// The page's side of the theatre's run: the page's events, its drawing and
// sound, and what the page is told; every seek is the run's.
class PageTheatre final : public WebTheatre {
 public:
  PageTheatre(WebHost& host, const Recording& rec, double lane_step_ms)
      : host_(host), run_(lane_step_ms, [&rec] { fresh_replay_dir(rec); }), events_(rec.event_count) {}

  double position(double real_ms) override { return run_.racing() ? kInfinity : run_.position(real_ms); }
  bool racing() const override { return run_.racing(); }
  bool audible() const override { return run_.audible(); }
  void moment(SessionMoment m) override { run_.moment(m); }
  void hidden(double real_ms) override {
    if (run_.learning() || run_.theatre().clock().paused()) return;
    run_.theatre().clock().pause(real_ms);
    tell();
  }

  // Each reading of the recording's clock, as the run answers it; false
  // ends the replay's run there (for a new one, or the viewer left).
  bool clock_read(PC& pc, double ms) {
    // The page's clock is looked at only now and then: a run without a
    // picture gives hundreds of readings a millisecond.
    if (++clock_reads_ % kProgressLookEvery == 0 && run_.racing()) tell_progress(ms);
    for (;;) {
      host_.poll(pc);
      if (leave_) return false;
      const ClockAnswer answer = run_.clock_read(ms, host_.real_ms());
      if (std::holds_alternative<Restart>(answer)) return false;
      if (std::holds_alternative<Race>(answer)) return true;
      if (run_.take_arrival()) {
        host_.restart_sound(false);
        tell();
      }
      const double due = std::get<WaitUntil>(answer).real_ms;
      if (due <= host_.real_ms()) return true;
      host_.sleep_until(due);
    }
  }

  // The keys and the timeline, from the page's events: nothing runs here;
  // the replay takes what was asked at its next reading of the clock.
  bool command(TheatreCommand c) {
    if (c == TheatreCommand::Leave) leave_ = true;
    if (run_.learning() || c == TheatreCommand::Leave) return true;
    const double real = host_.real_ms();
    progress_due_ = real + kProgressEveryMs;
    if (!run_.command(c, real)) host_.restart_sound(false);
    tell();
    return true;
  }
  void seek(double ms) {
    if (run_.learning()) return;
    const double real = host_.real_ms();
    progress_due_ = real + kProgressEveryMs;
    run_.seek(ms, real);
    tell();
  }

  // The first run learns the whole timeline, as fast as the page allows.
  void begin_learning() {
    progress_due_ = host_.real_ms() + kProgressEveryMs;
    page_theatre_state(0, 1, 1, 1);
  }
  void end_learning() {
    run_.ended(host_.real_ms());
    std::vector<double> ms;
    std::vector<int> kinds;
    for (const TimedMoment& m : run_.moments()) {
      ms.push_back(m.ms);
      kinds.push_back(static_cast<int>(m.moment));
    }
    page_theatre_timeline(run_.theatre().length_ms(), ms.data(), kinds.data(), int(ms.size()),
                          kTheatreControlsShownMs);
  }
  bool learning() const { return run_.learning(); }
  bool left() const { return leave_; }
  bool restart_due() const { return run_.restart_due(); }

  // A new run: from the session's start, with the record files as the
  // session began (RecordingError when they cannot be), to the place asked
  // if there is one.
  void begin_run() {
    clock_reads_ = 0;
    run_.begin_run(host_.real_ms());
    host_.restart_sound(true);
    tell();
  }

  // The session's last screen stays, paused at the end, until the viewer
  // asks for a place (true: a new run goes there) or leaves.
  bool hold_at_end(PC& pc) {
    if (run_.ended(host_.real_ms())) host_.restart_sound(false);
    tell();
    for (;;) {
      host_.poll(pc);
      if (leave_) return false;
      if (std::holds_alternative<Restart>(run_.at_end(host_.real_ms()))) return true;
      host_.sleep_until(kInfinity);
    }
  }

 private:
  // The first run by the clock readings it has given of the recording's
  // events (nearly all of them are readings); a race by the session's time
  // it has reached of the place.
  void tell_progress(double ms) {
    const double real = host_.real_ms();
    if (real < progress_due_) return;
    progress_due_ = real + kProgressEveryMs;
    const double part = run_.learning() ? double(clock_reads_) / double(std::max<std::uint64_t>(events_, 1))
                                        : ms / std::max(run_.position(real), 1.0);
    page_theatre_progress(std::clamp(part, 0.0, 1.0), run_.learning() ? 1 : 0);
  }
  void tell() {
    if (run_.learning()) return;
    const double real = host_.real_ms();
    const TheatreClock& clock = run_.theatre().clock();
    page_theatre_state(run_.position(real), clock.paused() ? 0 : 1, clock.speed(), run_.racing() ? 1 : 0);
  }

  WebHost& host_;
  TheatreRun run_;
  // The recording's events, and the clock readings this run has given.
  std::uint64_t events_;
  std::uint64_t clock_reads_ = 0;
  // When the page is next told how far a run without a picture has come.
  double progress_due_ = 0;
  bool leave_ = false;
};

PageTheatre* the_theatre = nullptr;

std::string megabytes(double bytes) { return std::to_string(std::uint64_t(std::ceil(bytes / (1 << 20)))) + " MB"; }

// Why a file of this size is no recording the theatre shows; empty when it
// may be one. Asked before its bytes are read.
std::string recording_size_fault(double bytes) {
  const auto most = double(RecordingLimits{}.most_file_bytes);
  if (bytes <= most) return {};
  return "the file holds " + megabytes(bytes) + ", more than the " + megabytes(most) + " a recording may hold";
}

// The recording given, as the theatre plays it; RecordingError for one it cannot.
Recording recording_given(const PageRecording& given) {
  Recording rec;
  if (given.is_link) {
    rec = recording_from_link(given.data);
  } else {
    if (const std::string fault = recording_size_fault(double(given.data.size())); !fault.empty())
      throw RecordingError(fault);
    rec = parse_recording(given.data);
  }
  if (!recorded_language(rec.language)) throw RecordingError("the recording is in a language this vorn lacks (" + rec.language + ")");
  return rec;
}

// What the page's calls that ask for a reason answer, kept until the next such call.
std::string answer;

}  // namespace

void set_shared_session_file(std::string file) { session_file = std::move(file); }

void show_recording_on_page(WebHost& host, const PageRecording& given, double lane_step_ms,
                            const std::function<int(PC&, const Recording&)>& game) {
  Recording rec;
  try {
    rec = recording_given(given);
    shared_bytes = given.is_link ? recording_bytes_of_link(given.data) : given.data;
    fresh_replay_dir(rec);
  } catch (const std::exception& e) {
    shared_bytes.clear();
    page_theatre_refused(e.what());
    page_theatre_left();
    return;
  }
  PageTheatre theatre(host, rec, lane_step_ms);
  the_theatre = &theatre;
  host.set_theatre(&theatre);
  theatre.begin_learning();
  // Why the replay stopped before its end, which the page says in words.
  std::optional<std::string> failure;
  for (;;) {
    try {
      theatre.begin_run();
      PC pc(host, kReplayDir, kDeliveredDir);
      ReplaySource source(rec, [&](double ms) { return theatre.clock_read(pc, ms); });
      pc.set_source(&source);
      try {
        game(pc, rec);
      } catch (const RunStopped&) {
        // The recording ends here (it was cut short), or the run was ended
        // for another, or the viewer left.
      } catch (const QuitRequested&) {
      }
      pc.set_source(nullptr);
      if (theatre.left()) break;
      if (theatre.restart_due()) continue;
      if (theatre.learning()) {
        theatre.end_learning();
        continue;
      }
      if (!theatre.hold_at_end(pc)) break;
    } catch (const std::exception& e) {
      // No longer matching its recording, damaged, or anything else: the
      // replay's own words, never a silent stop.
      failure = *e.what() ? e.what() : "the replay stopped";
      break;
    }
  }
  host.set_theatre(nullptr);
  the_theatre = nullptr;
  shared_bytes.clear();
  std::error_code ec;
  fs::remove_all(kReplayDir, ec);
  if (failure) page_theatre_refused(failure->c_str());
  page_theatre_left();
}

}  // namespace vorn

namespace {

std::string bytes_of_file(const std::string& file) {
  std::error_code ec;
  if (file.empty() || !fs::is_regular_file(file, ec)) return {};
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// The page's calls.
extern "C" {

EMSCRIPTEN_KEEPALIVE int vorn_theatre_key(const char* key, int shift) {
  if (!vorn::the_theatre) return 0;
  const auto command = vorn::theatre_command_of_key(key, shift != 0);
  return command && vorn::the_theatre->command(*command) ? 1 : 0;
}

// Why the page cannot show a recording file of this size, asked before it
// is read; empty when it may be one.
EMSCRIPTEN_KEEPALIVE const char* vorn_recording_size_fault(double size) {
  vorn::answer = vorn::recording_size_fault(size);
  return vorn::answer.c_str();
}

// Why the theatre would refuse this link (is_link) or recording file; empty
// when it shows it. The page asks before it ends anything under way for it.
EMSCRIPTEN_KEEPALIVE const char* vorn_recording_fault(const char* bytes, int size, int is_link) {
  try {
    vorn::recording_given({.is_link = is_link != 0, .data = std::string(bytes, std::size_t(size))});
    vorn::answer.clear();
  } catch (const std::exception& e) {
    vorn::answer = e.what();
  }
  return vorn::answer.c_str();
}

EMSCRIPTEN_KEEPALIVE void vorn_theatre_seek(double ms) {
  if (vorn::the_theatre) vorn::the_theatre->seek(ms);
}

EMSCRIPTEN_KEEPALIVE void vorn_share_link(const char* base) {
  const std::string bytes = vorn::the_theatre ? vorn::shared_bytes : bytes_of_file(vorn::session_file);
  if (bytes.empty()) {
    page_shared(2, "there is no recorded session to share");
  } else if (bytes.size() > vorn::kMostLinkedRecordingBytes) {
    page_shared(1, std::to_string(bytes.size()).c_str());
  } else {
    try {
      page_shared(0, vorn::replay_link(bytes, base).c_str());
    } catch (const vorn::RecordingError& e) {
      page_shared(2, e.what());
    }
  }
}

}  // extern "C"
