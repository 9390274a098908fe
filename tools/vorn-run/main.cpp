// vorn-run: vorn on the headless machine, driven by a script, with dumps and
// an event log. Tests, bug reports and demos go through here.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "formats/dump.hpp"
#include "formats/replay.hpp"
#include "formats/replay_link.hpp"
#include "hosts/datadir.hpp"
#include "hosts/headless/headless_host.hpp"
#include "hosts/headless/replay_seeker.hpp"
#include "hosts/sdl/sdl_host.hpp"
#include "hosts/sdl/window_replay.hpp"
#include "hosts/temp_game_dir.hpp"
#include "machine/fatal.hpp"
#include "machine/number_text.hpp"
#include "machine/pc.hpp"
#include "machine/records.hpp"
#include "machine/time_of_day.hpp"
#include "screens/pace.hpp"
#include "machine/whole_file.hpp"
#include "programs/recorded_game.hpp"
#include "screens/program.hpp"
#include "video/video.hpp"

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Exit status for a command line or an input that can't be used, such as clashing options, an
// unreadable script or a broken recording. A missing display or an exception during the run gives
// 1 instead.
constexpr int kUsageStatus = 2;
using vorn::kDivergedStatus;

const char kUsage[] =
    "usage: vorn-run [--dir DIR] [--script FILE] [--out DIR] [--clock HH:MM:SS.cc]\n"
    "                [--max-time SECONDS] [--wav FILE] [--record FILE] [--language CODE]\n"
    "       vorn-run --replay FILE|LINK [--window] [--dir DIR] [--out DIR] [--wav FILE]\n"
    "       vorn-run --replay FILE|LINK (--at SECONDS [--out DIR] | --markers) [--dir DIR]\n"
    "       vorn-run --replay FILE|LINK --video OUT [--from WHEN] [--to WHEN] [--scale N] [--dir DIR]\n"
    "       vorn-run --link FILE [--base URL]\n";

// The command line once parse_args has checked it. An empty optional means the option was not
// given, which keeps an absent option apart from one with a zero value: --at 0 is a moment like
// any other, because later code tests at_s for presence.
struct Args {
  std::optional<fs::path> dir, script, out, wav, record, link;
  // A recording's file name, or a link that carries one.
  std::optional<std::string> replay;
  // Finite and not negative once parse_args returns. dump_moment turns it into milliseconds, so
  // 2.5 becomes 2500.
  std::optional<double> at_s;
  bool markers = false;
  std::optional<fs::path> video;
  // --from and --to as given: seconds, or a moment's name.
  std::optional<std::string> from, to;
  int scale = 1;
  std::string base{vorn::kDefaultLinkBase};
  bool window = false;
  vorn::TimeOfDay clock{};
  // Virtual seconds, for a scripted run. replay() and quiet_replay() set an infinite limit
  // instead, so a recording longer than this is not cut off.
  double max_time_s = 3600;
  vorn::Language language = vorn::Language::Italian;
};

// Callers write no return after it: the code that follows a failed check counts on never being
// reached.
[[noreturn]] void usage_error(const std::string& what) {
  std::fprintf(stderr, "vorn-run: %s\n%s", what.c_str(), kUsage);
  std::exit(kUsageStatus);
}

// CLI11 collects the values, the numbers and the time of day are then parsed by hand, and last the
// options are tested against each other; the first broken rule ends the program. What comes back
// asks for at most one of --window, --at, --markers and --video, so replay() can simply test them
// in turn.
Args parse_args(int argc, char** argv) {
  Args a;
  CLI::App app("vorn-run: vorn on the headless machine, driven by a script, with dumps and an event log;\n"
               "or a recorded session played back, headless or in the window.",
               "vorn-run");
  app.footer("\nSee vorn-run(1) for the script's directives and the log's events.");
  app.set_help_flag("-h,--help", "Print this help and exit");
  // CLI11 writes into these during app.parse, so they have to outlive that call. The clock and the
  // time limit stay text here so that the checks below can demand that the whole argument is well
  // formed.
  std::string dir, script, out, wav, record, replay, clock, max_time;
  auto* dir_opt = app.add_option("--dir", dir, "Play in the game directory DIR (default: a fresh one over the delivered data)")
                      ->type_name("DIR");
  auto* script_opt = app.add_option("--script", script, "The keystrokes and dumps, one directive a line")->type_name("FILE");
  auto* out_opt = app.add_option("--out", out, "Where the dumps and log.jsonl go (default: here)")->type_name("DIR");
  auto* clock_opt = app.add_option("--clock", clock, "The time of day the machine starts at")->type_name("HH:MM:SS.cc");
  auto* max_opt = app.add_option("--max-time", max_time, "Stop after this much virtual time (default 3600)")
                      ->type_name("SECONDS");
  auto* wav_opt = app.add_option("--wav", wav, "Record the speaker (mono, 16-bit, 44100 Hz)")->type_name("FILE");
  auto* record_opt = app.add_option("--record", record, "Record the session as a .vrec file")->type_name("FILE");
  auto* replay_opt = app.add_option("--replay", replay, "Play a recorded session back")->type_name("FILE");
  app.add_flag("--window", a.window, "With --replay: show it in the window's theatre, from its start at the original pace");
  std::string at, link, base;
  auto* at_opt = app.add_option("--at", at, "With --replay: dump the screen at this moment of the session")
                     ->type_name("SECONDS");
  app.add_flag("--markers", a.markers, "With --replay: print the session's moments, time and name, one a line");
  auto* link_opt = app.add_option("--link", link, "Print a link that carries the recording FILE")->type_name("FILE");
  auto* base_opt = app.add_option("--base", base, "With --link: the address the link leads to (default " +
                                                      std::string(vorn::kDefaultLinkBase) + ")")
                       ->type_name("URL");
  std::string video, from, to;
  auto* video_opt = app.add_option("--video", video, "With --replay: make a video of the session (.mp4, .webm or .gif)")
                        ->type_name("OUT");
  auto* from_opt = app.add_option("--from", from, "With --video: start at this moment (seconds, or a marker: game, sextet:2, ...)")
                       ->type_name("WHEN");
  auto* to_opt = app.add_option("--to", to, "With --video: end at this moment (seconds, or a marker)")->type_name("WHEN");
  // Bound straight to the field, so the default of 1 stands when the option is absent. A value out
  // of range surfaces from app.parse as a ParseError.
  auto* scale_opt = app.add_option("--scale", a.scale, "With --video: 640 x 480 times N (default 1)")
                        ->type_name("N")
                        ->check(CLI::Range(1, vorn::kMostVideoScale).description(""));
  std::string language;
  // Built from the table of languages, so a code added there is accepted here without a change.
  const std::vector<std::string> codes(vorn::texts_table::kLanguageCodes.begin(), vorn::texts_table::kLanguageCodes.end());
  auto* language_opt = app.add_option("--language", language, "The game's texts: it (Italian, the original) or en")
                           ->type_name("CODE")
                           ->check(CLI::IsMember(codes).description(""));
  try {
    // Help arrives as an exception too, and CallForHelp is itself a kind of ParseError, so it has
    // to be caught first. In the other order --help would end as a usage error with status 2.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    std::exit(0);
  } catch (const CLI::ParseError& e) {
    usage_error(e.what());
  }
  // count() tells a given option from an absent one; copying only then leaves the optional empty
  // for the rest of the program to test.
  if (dir_opt->count()) a.dir = dir;
  if (script_opt->count()) a.script = script;
  if (out_opt->count()) a.out = out;
  if (wav_opt->count()) a.wav = wav;
  if (record_opt->count()) a.record = record;
  if (replay_opt->count()) a.replay = replay;
  if (link_opt->count()) a.link = link;
  if (video_opt->count()) a.video = video;
  if (from_opt->count()) a.from = from;
  if (to_opt->count()) a.to = to;
  // The question is whether --scale was given, not what it holds: --scale 1 without --video is
  // refused too, although it equals the default.
  if ((from_opt->count() || to_opt->count() || scale_opt->count()) && !a.video)
    usage_error("--from, --to and --scale shape a video: they need --video OUT");
  if (a.video && !a.replay) usage_error("--video makes a video of a recording: it needs --replay FILE");
  if (a.video && (a.window || a.at_s || a.markers || a.wav || out_opt->count()))
    usage_error("--video plays the recording headless into OUT: no --window, --at, --markers, --wav or --out with it");
  if (base_opt->count()) a.base = base;
  if (at_opt->count()) {
    const std::string_view v = at;
    double seconds = 0;
    // The whole text must be a plain decimal: "12.5" passes, while "12.5s" leaves p short of the
    // end and "1e3" stops at the e, as the fixed format takes no exponent. Writing !(seconds >= 0)
    // also turns away NaN, for which every such comparison is false, and isfinite turns away
    // "inf", which from_chars accepts.
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), seconds, std::chars_format::fixed);
    if (ec != std::errc() || p != v.data() + v.size() || !(seconds >= 0) || !std::isfinite(seconds))
      usage_error("--at wants seconds, not " + at);
    a.at_s = seconds;
  }
  if (a.link && (a.replay || a.script || a.record || a.window))
    usage_error("--link prints a link and plays nothing: no --replay, --script, --record or --window with it");
  if (base_opt->count() && !a.link) usage_error("--base goes with --link FILE");
  if (a.video && a.at_s) usage_error("--video plays the recording headless into OUT: no --at with it");
  if ((a.at_s || a.markers) && !a.replay) usage_error("--at and --markers look into a recording: they need --replay");
  if (a.at_s && a.markers) usage_error("--at dumps a moment, --markers lists them: one at a time");
  if ((a.at_s || a.markers) && (a.window || a.wav))
    usage_error("--at and --markers replay headless and silent: no --window or --wav with them");
  // The dereference rests on the IsMember check above: only codes from kLanguageCodes get this
  // far, and language_named has to know each of them.
  if (language_opt->count()) a.language = *vorn::language_named(language);
  if (a.replay && language_opt->count()) usage_error("--replay plays a recording in its own language: no --language with it");
  if (clock_opt->count() && !vorn::parse_time_of_day(clock.c_str(), a.clock))
    usage_error("--clock wants HH:MM:SS.cc, not " + clock);
  if (max_opt->count()) {
    const std::string_view v = max_time;
    // Same rules as for --at. Zero is accepted, and a refused value ends the program, so the field
    // is never used half parsed.
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), a.max_time_s, std::chars_format::fixed);
    if (ec != std::errc() || p != v.data() + v.size() || !(a.max_time_s >= 0) || !std::isfinite(a.max_time_s))
      usage_error("--max-time wants seconds, not " + max_time);
  }
  if (a.window && !a.replay) usage_error("--window shows a recording: it needs --replay FILE");
  if (a.replay && (a.script || a.record)) usage_error("--replay plays a recording: no --script or --record with it");
  if (a.window && a.wav) usage_error("--wav records the headless machine, not the window");
  return a;
}

// When the executable's path is unknown, the current directory stands in, so delivered_data still
// has a place to search from.
fs::path executable_dir() {
  const fs::path exe = vorn::executable_path();
  return exe.empty() ? fs::current_path() : exe.parent_path();
}

// The delivered data: beside the build tree's tools, or under share/vorn of
// the installation.
std::optional<fs::path> delivered_data() {
  const fs::path here = executable_dir();
  // The first directory that exists wins, so the build tree's data goes before an installation's.
  // With the program in /usr/bin, the second candidate comes out as /usr/share/vorn.
  for (const fs::path& p : {here / "../../data", here / "../share/vorn", here / "../../share/vorn"}) {
    // With an error code to fill, a candidate that can't be examined counts as no directory and
    // the search goes on, where the other overload would throw.
    std::error_code ec;
    if (fs::is_directory(p, ec)) return fs::weakly_canonical(p);
  }
  return std::nullopt;
}

// What a fresh game directory reads in place while the run lasts.
std::optional<fs::path> data_read_in_place() {
  // Missing data is a warning and not a failure: the empty optional goes on to TempGameDir and the
  // run continues.
  const auto data = delivered_data();
  if (!data)
    std::fprintf(stderr, "vorn-run: no delivered data found near %s; running in an empty directory\n",
                 executable_dir().c_str());
  return data;
}

// No script is near this size; a larger one is refused unread.
constexpr std::uintmax_t kMostScriptBytes = 1 << 20;

// The file's type and size are checked before it is opened, so a pipe or a device is refused
// instead of leaving the program waiting for input. Failures are thrown as runtime_error, which
// main reports with the usage status.
std::string read_script(const fs::path& file) {
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  const std::string named = "the script " + file.string();
  if (ec || !fs::exists(status)) throw std::runtime_error("cannot read " + named + ": no such file");
  if (!fs::is_regular_file(status)) throw std::runtime_error("cannot read " + named + ": not a plain file");
  const std::uintmax_t size = fs::file_size(file, ec);
  // A file of exactly 1048576 bytes is still read, and one byte more is refused. Shifting the
  // limit right by 20 gives the 1 of the message.
  if (ec || size > kMostScriptBytes)
    throw std::runtime_error("cannot read " + named + ": larger than " + std::to_string(kMostScriptBytes >> 20) +
                             " MB, which no script needs");
  std::ifstream f(file, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + named + ": " + std::strerror(errno));
  std::string text(static_cast<std::size_t>(size), '\0');
  f.read(text.data(), static_cast<std::streamsize>(size));
  if (f.bad()) throw std::runtime_error("cannot read " + named + ": " + std::strerror(errno));
  // The file may have shrunk since its size was taken; cutting the text to what was read keeps the
  // buffer's leftover zero bytes out of the script.
  text.resize(static_cast<std::size_t>(f.gcount()));
  return text;
}

}  // namespace

// The game as the recording began it.
std::function<int(vorn::PC&)> game_of(const vorn::Recording& rec, vorn::Language language) {
  // The start options are worked out once, here, and captured by value, so each run of the
  // returned function starts from the same options.
  return [options = vorn::start_options_of(rec, language)](vorn::PC& pc) { return vorn::run_vorn_with(pc, options); };
}

// Shows a recording in the window's theatre, from its start at the original pace.
int show_in_window(const fs::path& workdir, const fs::path& delivered, vorn::Recording rec, vorn::Language language) {
  // Declared outside the try so that it outlives it. Only the lack of a display is handled here;
  // other exceptions travel up to the catch in replay().
  std::unique_ptr<vorn::SdlHost> host;
  try {
    host = std::make_unique<vorn::SdlHost>();
  } catch (const vorn::NoDisplay& e) {
    std::fprintf(stderr, "vorn-run: %s\n", e.what());
    return 1;
  }
  const auto game = game_of(rec, language);
  vorn::TheatreOptions theatre;
  theatre.lane_step_ms = vorn::kLaneStepMs;
  return vorn::show_recording_in_window(*host, workdir, delivered, rec, "vorn-run", game, theatre).status;
}

// The moment's dump names: "at-" and the seconds as the number reads.
std::string moment_dump_name(double seconds) { return "at-" + vorn::shortest_text(seconds); }

// A bar on the terminal that fills as a video is made, or as a long replay
// runs on to the moment asked.
class ProgressBar {
 public:
  // With shown false, show() returns at once and drawn_ stays false, so done() and the destructor
  // print nothing either. Output sent to a file thus gets no bar.
  explicit ProgressBar(bool shown) : shown_(shown) {}
  ~ProgressBar() {
    // The bar redraws itself on one line with a carriage return and never ends that line, so this
    // moves the next message to a line of its own. In make_video the bar lives inside the try
    // block: it is destroyed before a handler prints its error.
    if (drawn_) std::fputc('\n', stderr);
  }
  // The whole stretch made: the bar full.
  void done() {
    // Uses the total remembered from the last show(); if nothing was drawn there is no bar to
    // fill.
    if (drawn_) show(total_ms_, total_ms_);
  }
  // Cheap to call often, as it draws only when the whole percentage changes. A total that is zero,
  // negative or NaN is turned away before the division.
  void show(double done_ms, double total_ms) {
    if (!shown_ || !(total_ms > 0)) return;
    total_ms_ = total_ms;
    // The fraction is cut, not rounded, so 100% appears only when everything is done. For 45 s of
    // 120 s, 0.375 gives 37, then 37 * 40 / 100 gives 14 marks and 26 dots, with the times 0:45 /
    // 2:00.
    const int percent = static_cast<int>(std::clamp(done_ms / total_ms, 0.0, 1.0) * 100);
    if (percent == percent_) return;
    percent_ = percent;
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    const auto clock = [](double ms) {
      // Part seconds are dropped: 125900 ms reads 2:05.
      const long s = static_cast<long>(ms / 1000);
      char text[32];
      std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
      return std::string(text);
    };
    std::fprintf(stderr, "\r[%s%s] %3d%%  %s / %s", std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, '.').c_str(), percent, clock(done_ms).c_str(), clock(total_ms).c_str());
    std::fflush(stderr);
    drawn_ = true;
  }

 private:
  bool shown_;
  bool drawn_ = false;
  // No real percentage is -1, so the first call draws even at 0%.
  int percent_ = -1;
  double total_ms_ = 0;
};

// A quiet replay on a terminal says how far it has come once it has taken a
// second (a long session takes several); Ctrl+C ends it at any time.
class QuietProgress : public vorn::SessionWatcher {
 public:
  QuietProgress(double total_ms) : bar_(::isatty(STDERR_FILENO) == 1), total_ms_(total_ms) {}
  void clock_moves(double ms, const vorn::Screen&) override {
    // The real clock is consulted only on every 4096th call, which keeps the cost of watching low;
    // the first look comes at call 4096.
    if (++reads_ % 4096 != 0) return;
    if (std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)) return;
    bar_.show(ms, total_ms_);
  }

 private:
  ProgressBar bar_;
  double total_ms_;
  std::uint64_t reads_ = 0;
  // Real time, counted from construction, while the ms passed to clock_moves is the session's own
  // time. The two must not be compared.
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The replay played quietly to `until_ms` (or to its end), for what it shows
// there; nothing when it no longer matches its recording (said on stderr).
std::optional<vorn::HeadlessResult> quiet_replay(const fs::path& workdir, const fs::path& delivered,
                                                 const vorn::Recording& rec, vorn::Language language,
                                                 std::optional<double> until_ms) {
  // The run leaves no files and no log, and has no time limit, so that it goes on to until_ms or
  // the recording's end. The options hold pointers to rec and progress, which both have to live
  // until run_headless returns.
  vorn::HeadlessOptions o;
  o.delivered = delivered;
  o.write_files = false;
  o.keep_log = false;
  o.max_time_s = std::numeric_limits<double>::infinity();
  o.replay = &rec;
  o.replay_until_ms = until_ms;
  // Capped at the recording's length so that the bar can fill: asked for 500 s of a 300 s session,
  // it measures against 300 s.
  QuietProgress progress(std::min(until_ms.value_or(rec.last_clock_ms), rec.last_clock_ms));
  o.watcher = &progress;
  vorn::HeadlessResult r = vorn::run_headless(workdir, "", o, game_of(rec, language));
  if (!r.diverged.empty()) {
    std::fprintf(stderr, "vorn-run: %s\n", r.diverged.c_str());
    return std::nullopt;
  }
  return r;
}

// The screen at a moment of the replay, as NAME.png and NAME.txt.
int dump_moment(const Args& a, const fs::path& workdir, const fs::path& delivered, const vorn::Recording& rec,
                vorn::Language language) {
  const auto r = quiet_replay(workdir, delivered, rec, language, *a.at_s * 1000);
  if (!r) return kDivergedStatus;
  const fs::path out = a.out ? *a.out : fs::current_path();
  // Made only after the replay has matched its recording, so a diverged one leaves no new
  // directory behind.
  fs::create_directories(out);
  vorn::write_dump(out, moment_dump_name(*a.at_s), r->screen);
  return 0;
}

// The session's moments, learned as the theatre learns them: from one whole
// quiet replay, which says how far it has come on a terminal once it has
// taken a second. Nothing when it no longer matches its recording (said on
// stderr).
std::optional<std::vector<vorn::TimedMoment>> learned_moments(const fs::path& workdir, const fs::path& delivered,
                                                              const vorn::Recording& rec, vorn::Language language) {
  vorn::ReplaySeeker seeker(rec, workdir, delivered, game_of(rec, language));
  ProgressBar bar(::isatty(STDERR_FILENO) == 1);
  const auto start = std::chrono::steady_clock::now();
  // The callback refers to the bar and the start time on this stack, so it has to be set here,
  // before the moments are asked for, and the seeker must not outlive this function.
  seeker.on_progress([&](double done_ms) {
    if (std::chrono::steady_clock::now() - start >= std::chrono::seconds(1)) bar.show(done_ms, rec.last_clock_ms);
  });
  std::vector<vorn::TimedMoment> moments = seeker.moments();
  // Asked only after moments(): the replay has to have run before its divergence can be known.
  if (!seeker.diverged().empty()) {
    std::fprintf(stderr, "vorn-run: %s\n", seeker.diverged().c_str());
    return std::nullopt;
  }
  return moments;
}

// The session's moments, one a line: the time in seconds, rounded up to the
// millisecond so that --at that time shows the moment, and the name.
int print_markers(const fs::path& workdir, const fs::path& delivered, const vorn::Recording& rec,
                  vorn::Language language) {
  const auto moments = learned_moments(workdir, delivered, rec, language);
  if (!moments) return kDivergedStatus;
  // A moment at 1234.2 ms is printed as 1.235. Cut to 1.234, the time would lie just before the
  // moment and --at would show the screen without it.
  for (const vorn::TimedMoment& m : *moments)
    std::printf("%.3f %s\n", std::ceil(m.ms) / 1000, vorn::session_moment_name(m.moment));
  return 0;
}

// A moment of --from or --to: seconds, or a marker's name, the first of its
// kind or, as NAME:N, the Nth. Nothing when the session has no such moment
// (said on stderr); exits with the usage for what is no moment at all.
std::optional<double> moment_ms(const std::string& when, const char* option,
                                const std::function<std::optional<std::vector<vorn::TimedMoment>>()>& moments) {
  // A number is tried first and must use up the whole text; anything else is taken for a marker.
  double seconds = 0;
  auto [p, ec] = std::from_chars(when.data(), when.data() + when.size(), seconds, std::chars_format::fixed);
  if (ec == std::errc() && p == when.data() + when.size()) {
    if (!(seconds >= 0) || !std::isfinite(seconds)) usage_error(std::string(option) + " wants seconds or a marker, not " + when);
    return seconds * 1000;
  }
  const std::size_t colon = when.find(':');
  // Without a colon, find gives npos and substr takes the whole text, so "game" means the same as
  // "game:1".
  const std::string name = when.substr(0, colon);
  long count = 1;
  if (colon != std::string::npos) {
    const std::string n = when.substr(colon + 1);
    // Refuses an empty N as in "sextet:", trailing characters as in "sextet:2x", and zero or less.
    auto [q, e] = std::from_chars(n.data(), n.data() + n.size(), count);
    if (e != std::errc() || q != n.data() + n.size() || count < 1)
      usage_error(std::string(option) + " wants NAME or NAME:N with N from 1, not " + when);
  }
  // The name is checked before moments() is called, so a misspelt one is refused at once and not
  // after a whole replay.
  const auto* known = std::find_if(std::begin(vorn::kSessionMomentNames), std::end(vorn::kSessionMomentNames),
                                   [&](const char* k) { return name == k; });
  if (known == std::end(vorn::kSessionMomentNames)) {
    std::string names;
    for (const char* k : vorn::kSessionMomentNames) names += std::string(names.empty() ? "" : ", ") + k;
    usage_error(std::string(option) + " wants seconds or a marker (" + names + "), not " + when);
  }
  const auto all = moments();
  if (!all) return std::nullopt;
  // The count goes down only on a matching name, since && skips the right side otherwise. For
  // "sextet:2" the first sextet takes it from 2 to 1, and the second brings it to 0 and returns
  // its time.
  for (const vorn::TimedMoment& m : *all)
    if (vorn::session_moment_name(m.moment) == name && --count == 0) return m.ms;
  std::fprintf(stderr, "vorn-run: the session has no %s\n", when.c_str());
  return std::nullopt;
}

// Settles both ends of the stretch before any video is written, then turns each kind of failure
// into its own exit status.
int make_video(const Args& a, const fs::path& workdir, const fs::path& delivered, const vorn::Recording& rec,
               vorn::Language language) {
  // The outer optional says whether the replay has been made, the inner one whether it matched.
  // One replay therefore serves both --from and --to, and none is made when both are given in
  // seconds.
  std::optional<std::optional<std::vector<vorn::TimedMoment>>> found;
  // The moments come from a replay of their own, in a directory of its own,
  // so that the video's replay begins from the record files as recorded.
  const auto moments = [&]() {
    if (!found) {
      // With --dir there is no delivered directory, and the copy is based on the working directory
      // itself. The directory only has to last until the moments are learned.
      vorn::TempGameDir apart(delivered.empty() ? std::optional(workdir) : std::optional(delivered));
      found.emplace(learned_moments(apart.path(), apart.delivered(), rec, language));
    }
    return *found;
  };
  vorn::VideoOptions o;
  o.out = *a.video;
  o.scale = a.scale;
  // An option not given leaves the default of VideoOptions untouched.
  if (a.from) {
    const auto ms = moment_ms(*a.from, "--from", moments);
    if (!ms) return kUsageStatus;
    o.from_ms = *ms;
  }
  if (a.to) {
    const auto ms = moment_ms(*a.to, "--to", moments);
    if (!ms) return kUsageStatus;
    o.to_ms = *ms;
  }
  try {
    ProgressBar bar(::isatty(STDERR_FILENO) == 1);
    vorn::write_video(rec, {workdir, delivered, game_of(rec, language)}, o,
                      [&bar](double done, double total) {
                        bar.show(done, total);
                        return true;
                      });
    // Reached only when write_video returned without throwing, so a failed video never shows a
    // full bar through this call.
    bar.done();
  } catch (const vorn::VideoRequestError& e) {
    std::fprintf(stderr, "vorn-run: %s\n", e.what());
    return kUsageStatus;
  } catch (const vorn::VideoWriteError& e) {
    std::fprintf(stderr, "vorn-run: %s\n", e.what());
    return 1;
  } catch (const vorn::ReplayDiverged& e) {
    std::fprintf(stderr, "vorn-run: %s\n", e.what());
    return kDivergedStatus;
  }
  return 0;
}

// Needs a.link to be set, which main checks. Standard output carries the link alone, as errors go
// to stderr, so the output can be handed to another program.
int print_link(const Args& a) {
  try {
    std::printf("%s\n", vorn::replay_link(vorn::read_recording_bytes(*a.link), a.base).c_str());
  } catch (const vorn::RecordingError& e) {
    std::fprintf(stderr, "vorn-run: %s: %s\n", a.link->c_str(), e.what());
    return kUsageStatus;
  }
  return 0;
}

// Everything that can be refused early, from the video's target to the recording and its language,
// is tested before a game directory is made. Then the record files are put back and one mode runs;
// without a mode option, the session plays headless with its dumps and log.
int replay(const Args& a) {
  // A video that could not be kept is refused before the replay is made.
  if (a.video) {
    if (const auto refused = vorn::refusal_to_write_in_place(*a.video)) {
      std::fprintf(stderr, "vorn-run: %s\n", refused->message.c_str());
      return 1;
    }
  }
  vorn::Recording rec;
  const std::string shown = vorn::replay_argument_shown(*a.replay);
  try {
    rec = vorn::read_recording_or_link(*a.replay);
  } catch (const vorn::RecordingError& e) {
    std::fprintf(stderr, "vorn-run: %s: %s\n", shown.c_str(), e.what());
    return kUsageStatus;
  }
  const std::optional<vorn::Language> language = vorn::recorded_language(rec.language);
  if (!language) {
    std::fprintf(stderr, "vorn-run: %s: the recording is in a language this vorn lacks (%s)\n", shown.c_str(),
                 rec.language.c_str());
    return kUsageStatus;
  }
  // A recording cut short is still played, so this is a notice and not an error.
  if (rec.truncated)
    std::fprintf(stderr, "vorn-run: %s is cut short; it plays up to where it ends\n", shown.c_str());
  if (a.dir && !fs::is_directory(*a.dir)) usage_error("no such directory: " + a.dir->string());
  try {
    // Kept in this scope because workdir and delivered point into what it holds; it has to last
    // until the chosen mode has returned. It stays empty with --dir.
    std::optional<vorn::TempGameDir> temp;
    if (!a.dir) temp.emplace(data_read_in_place());
    // With --dir this is the user's own directory, and the clean-up and the restoring of record
    // files below act on it directly.
    const fs::path workdir = a.dir ? fs::absolute(*a.dir) : temp->path();
    const fs::path delivered = temp ? temp->delivered() : fs::path();
    vorn::remove_stale_temporary_files(workdir);
    // The record files as they were when the session began.
    vorn::restore_recorded_files(rec, workdir);
    if (a.window) return show_in_window(workdir, delivered, std::move(rec), *language);
    if (a.at_s) return dump_moment(a, workdir, delivered, rec, *language);
    if (a.markers) return print_markers(workdir, delivered, rec, *language);
    if (a.video) return make_video(a, workdir, delivered, rec, *language);
    vorn::HeadlessOptions o;
    o.delivered = delivered;
    o.max_time_s = std::numeric_limits<double>::infinity();
    o.out_dir = a.out ? *a.out : fs::current_path();
    // The log goes to log.jsonl as it comes, and is not kept besides.
    o.keep_log = false;
    o.wav = a.wav;
    o.replay = &rec;
    const vorn::HeadlessResult r = vorn::run_headless(workdir, "", o, game_of(rec, *language));
    // Tested before the status, which means little once the game has left the recording's path.
    if (!r.diverged.empty()) {
      std::fprintf(stderr, "vorn-run: %s\n", r.diverged.c_str());
      return kDivergedStatus;
    }
    return r.status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorn-run: %s\n", e.what());
    return 1;
  }
}

// The set-up calls come before parse_args because --help already prints to standard output and
// exits from inside it.
int main(int argc, char** argv) {
  // A failed write of the output is the program's failure.
  vorn::check_standard_output_at_exit("vorn-run");
  // Past a file-size limit a write fails and says so, instead of the system
  // ending the program without a word.
  vorn::ignore_file_size_signal();
  const Args a = parse_args(argc, argv);
  if (a.link) return print_link(a);
  if (a.replay) return replay(a);

  // Stays empty without --script; the empty text takes the same path through parse_script and
  // run_headless.
  std::string script;
  if (a.script) {
    try {
      script = read_script(*a.script);
    } catch (const std::runtime_error& e) {
      std::fprintf(stderr, "vorn-run: %s\n", e.what());
      return kUsageStatus;
    }
  }
  try {
    // Parsed here for its errors alone: the result is dropped, and run_headless is given the text.
    // A bad directive is thus reported with the usage status before any directory is made.
    vorn::parse_script(script);
  } catch (const vorn::ScriptError& e) {
    std::fprintf(stderr, "vorn-run: %s: %s\n", a.script ? a.script->c_str() : "script", e.what());
    return kUsageStatus;
  }
  if (a.dir && !fs::is_directory(*a.dir)) usage_error("no such directory: " + a.dir->string());

  try {
    // Has to outlive run_headless, which plays in the directory it holds.
    std::optional<vorn::TempGameDir> temp;
    if (!a.dir) temp.emplace(data_read_in_place());
    vorn::HeadlessOptions o;
    o.clock = a.clock;
    o.max_time_s = a.max_time_s;
    o.out_dir = a.out ? *a.out : fs::current_path();
    o.write_files = true;
    o.keep_log = false;
    o.wav = a.wav;
    o.record = a.record;
    // Stored with the recording so that replay() can find the language again through
    // recorded_language; that is why --replay takes no --language.
    o.record_language = vorn::recorded_language_code(a.language);
    if (temp) o.delivered = temp->delivered();
    const fs::path workdir = a.dir ? fs::absolute(*a.dir) : temp->path();
    // As the game does at start-up: what writes killed halfway left behind goes.
    vorn::remove_stale_temporary_files(workdir);
    const vorn::StartOptions start{.language = a.language};
    const vorn::HeadlessResult r = vorn::run_headless(
        workdir, script, o, [start](vorn::PC& pc) { return vorn::run_vorn_with(pc, start); });
    return r.status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorn-run: %s\n", e.what());
    return 1;
  }
}
