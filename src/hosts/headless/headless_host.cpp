/*
 * Turns a script into directives and plays them against the emulated PC on a clock that moves only
 * when the host moves it. The game's calls to poll, wait and empty_read lead into run_script,
 * which steps next_ through the directives and halts at a wait or an idle. Time passes in wait, or
 * in follow_clock during a replay, when the script is left alone. stop ends a run by throwing
 * RunStopped through the program; run_headless catches it, calls finish, and only then moves the
 * results out of the host.
 */
#include "hosts/headless/headless_host.hpp"

#include <cerrno>
#include <cstring>
#include <cmath>
#include <limits>

#include "formats/dump.hpp"
#include "machine/fatal.hpp"
#include "machine/number_text.hpp"
#include "machine/pc.hpp"
#include "formats/replay.hpp"
#include "formats/shown_text.hpp"
#include "hosts/speaker_wav.hpp"
#include "machine/time_of_day.hpp"

namespace vorn {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A sign is refused before parsing, so no wait can have a negative length, and isfinite keeps out
// an infinite one, which would never end.
bool parse_ms(std::string_view s, double& out) {
  if (s.empty() || s.front() == '-' || s.front() == '+') return false;
  return parse_decimal(s, out) && std::isfinite(out);
}

// A dump name becomes a file name in the out directory and must stay there.
bool plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Read as unsigned, so that the bytes of a UTF-8 letter (128 and up) do not look negative and
  // fail the test for control characters.
  for (unsigned char c : name)
    if (c == '/' || c == '\\' || c < 32 || c == 127) return false;
  return true;
}

}  // namespace

std::string log_number(double v) {
  // 1500.0 gives "1500", while 0.5 goes to shortest_text. The bound keeps the cast within long
  // long, where an infinity or a huge value would be undefined.
  if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  return shortest_text(v);
}

std::vector<Directive> parse_script(std::string_view text) {
  std::vector<Directive> out;
  int line_no = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    // A last line without a line end runs to the end of the text; pos then lands one past it and
    // the loop ends.
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view raw = text.substr(pos, nl - pos);
    pos = nl + 1;
    // Counted before blank lines and comments are skipped, so that errors name the line an editor
    // shows.
    ++line_no;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    const std::string_view line = trim(raw);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t sp = line.find_first_of(" \t");
    const std::string_view word = line.substr(0, sp);
    const std::string_view arg = sp == std::string_view::npos ? std::string_view() : trim(line.substr(sp + 1));
    Directive d;
    d.line = line_no;
    if (word == "key") {
      const auto k = key_text_for_name(arg);
      if (!k) throw ScriptError(line_no, "unknown key \"" + shown_text(arg) + "\"");
      d.kind = Directive::Kind::Key;
      d.text = *k;
      out.push_back(d);
    } else if (word == "type") {
      // The text is the rest of the line after one blank, blanks included.
      const std::size_t at = raw.find("type") + 4;
      // Taken from raw, not from the trimmed line, to keep the blanks: "type", two blanks and "ab"
      // types a blank, a and b. A bare "type" adds no directive.
      std::string_view rest = raw.substr(at);
      if (!rest.empty()) rest.remove_prefix(1);
      for (char c : rest) {
        auto k = key_text_for_name(std::string_view(&c, 1));
        if (!k) throw ScriptError(line_no, "no key types this character");
        out.push_back({Directive::Kind::Key, std::move(*k), 0, line_no});
      }
    } else if (word == "wait" || word == "pause") {
      if (!parse_ms(arg, d.ms))
        throw ScriptError(line_no, std::string(word) + " needs milliseconds, not \"" + shown_text(arg) + "\"");
      d.kind = word == "wait" ? Directive::Kind::Wait : Directive::Kind::Pause;
      out.push_back(d);
    } else if (word == "idle") {
      if (!arg.empty()) throw ScriptError(line_no, "idle takes nothing after it");
      d.kind = Directive::Kind::Idle;
      out.push_back(d);
    } else if (word == "dump") {
      if (!plain_file_name(arg)) throw ScriptError(line_no, "dump needs a plain file name, not \"" + shown_text(arg) + "\"");
      d.kind = Directive::Kind::Dump;
      d.text = std::string(arg);
      out.push_back(d);
    } else {
      throw ScriptError(line_no, "unknown directive \"" + shown_text(word) + "\"");
    }
  }
  return out;
}

HeadlessHost::HeadlessHost(std::vector<Directive> script, HeadlessOptions options)
    : script_(std::move(script)),
      options_(std::move(options)),
      max_ms_(options_.max_time_s * 1000.0),
      log_file_(nullptr, &std::fclose) {
  // Without an out_dir the flag is cleared below, so dump has only write_files to test.
  if (options_.write_files && !options_.out_dir.empty()) {
    std::filesystem::create_directories(options_.out_dir);
    const auto path = options_.out_dir / "log.jsonl";
    log_file_.reset(std::fopen(path.c_str(), "wb"));
    if (!log_file_) throw std::runtime_error("cannot write " + path.string());
  } else {
    options_.write_files = false;
  }
  if (options_.wav) wav_ = std::make_unique<WavRecorder>(*options_.wav);
}

// Defined here because the header only declares WavRecorder, and unique_ptr needs the whole type
// to delete it.
HeadlessHost::~HeadlessHost() = default;

TimeOfDay HeadlessHost::time_of_day() { return time_of_day_after(options_.clock, now_); }

void HeadlessHost::stop() { throw RunStopped{}; }

// next_ moves on only when a directive is finished. A wait or idle still running returns with
// next_ on it, so the next call takes it up again.
void HeadlessHost::run_script(PC& pc) {
  while (next_ < script_.size()) {
    const Directive& d = script_[next_];
    switch (d.kind) {
      case Directive::Kind::Key:
        pc.keyboard().push(d.text);  // a full queue loses it, as the PC did
        break;
      case Directive::Kind::Dump:
        dump(pc.screen(), d.text);
        break;
      case Directive::Kind::Pause:
        // Only the player's time passes: the game's clock stands still.
        if (wav_) wav_->pause(now_, d.ms);
        break;
      case Directive::Kind::Wait:
        // The end is fixed the first time the directive is met: at 100, "wait 50" sets 150, and
        // later calls return until now_ reaches 150.
        if (!wait_until_) wait_until_ = now_ + d.ms;
        if (now_ < *wait_until_) return;
        wait_until_.reset();
        break;
      case Directive::Kind::Idle:
        // Ended by the next keyboard read that finds the queue empty.
        idle_pending_ = true;
        return;
    }
    ++next_;
  }
}

void HeadlessHost::follow_clock(double ms) {
  // The game has not seen this value yet: what the screen shows is all it
  // did up to the moment asked for.
  if (options_.watcher && watched_screen_) options_.watcher->clock_moves(ms, *watched_screen_);
  // A reading exactly at the limit still passes. One beyond it stops the run with now_ at the
  // reading before, which becomes end_ms.
  if (options_.replay_until_ms && ms > *options_.replay_until_ms) stop();
  now_ = ms;
}

void HeadlessHost::moment(SessionMoment m) {
  // Kept before the count is tested, so the moment that stops the run is in the result.
  moments_.push_back({now_, m});
  if (options_.replay_until_moments && moments_.size() >= *options_.replay_until_moments) stop();
}

void HeadlessHost::poll(PC& pc) {
  if (replaying_) return;
  if (now_ >= max_ms_) stop();
  run_script(pc);
}

void HeadlessHost::empty_read(PC& pc) {
  if (replaying_) return;
  if (idle_pending_) {
    idle_pending_ = false;
    // Steps past the idle and carries out what follows before returning. A second idle right after
    // it needs another empty read.
    ++next_;
    run_script(pc);
  }
}

void HeadlessHost::wait(PC& pc, double deadline_ms, bool wake_on_key) {
  if (replaying_) return;
  for (;;) {
    run_script(pc);
    if (wake_on_key && !pc.keyboard().empty()) return;
    // An idle that began during this wait ends at the game's next keyboard read.
    if (wake_on_key && idle_pending_) return;
    // Tested before script_done, so a wait whose time is up returns to the game even when the
    // script is used up.
    if (now_ >= deadline_ms) return;
    // Nothing left to drive the game: it would wait for ever (or for nothing).
    if (script_done()) stop();
    double target = deadline_ms;
    // Jumps to whichever comes first. From 100 with a deadline of 500 and a script wait ending at
    // 150, the clock goes to 150, more directives run, and then it goes on to 500.
    if (wait_until_ && *wait_until_ < target) target = *wait_until_;
    if (target == std::numeric_limits<double>::infinity()) {
      // Only an idle can be pending here, and the game waits without reading
      // the keyboard: nothing will ever end it.
      stop();
    }
    // The clock ends on the limit, not on the target: with 3600 s, a wait until 4000000 stops at
    // 3600000.
    if (target > max_ms_) {
      now_ = std::max(now_, max_ms_);
      stop();
    }
    now_ = std::max(now_, target);
  }
}

void HeadlessHost::speaker_note(const Note& n) {
  if (wav_) wav_->note(n);
  if (options_.watcher) options_.watcher->note(n);
}

void HeadlessHost::speaker_stop(double at_ms) {
  if (wav_) wav_->stop(at_ms);
  if (options_.watcher) options_.watcher->stop(at_ms);
}

void HeadlessHost::log(std::string_view fields) {
  // This and the watcher's part come before the log_wanted test, since both must work in a run
  // that keeps no log.
  if (fields.find("\"event\":\"fatal\"") != std::string_view::npos) fatal_seen_ = true;
  if (options_.watcher) {
    // The match is on the exact start of the fields, so "event" must come first and "line"
    // straight after it.
    constexpr std::string_view kCommand = "\"event\":\"command\",\"line\":";
    if (fields.starts_with(kCommand))
      if (const auto line = json_string_value(fields.substr(kCommand.size()))) options_.watcher->command(*line, now_);
  }
  if (!log_wanted()) return;
  // The caller gives the fields without braces: at 1500 the exit becomes
  // {"t":1500,"event":"exit","status":0}.
  std::string line = "{\"t\":" + log_number(now_) + "," + std::string(fields) + "}";
  if (log_file_) {
    std::fwrite(line.data(), 1, line.size(), log_file_.get());
    std::fputc('\n', log_file_.get());
  }
  if (options_.keep_log) log_.push_back(std::move(line));
}

void HeadlessHost::dump(const Screen& screen, const std::string& name) {
  if (options_.write_files) write_dump(options_.out_dir, name, screen);
  // A name dumped twice keeps only the later text.
  dumps_[name] = text_dump(screen);
}

void HeadlessHost::finish(const Screen& screen, int status) {
  // Must come before the log file is flushed and closed below, or the exit would be missing from
  // it.
  log("\"event\":\"exit\",\"status\":" + std::to_string(status));
  dump(screen, "final");
  // A file that could not be written is a failed run, never a quiet one.
  std::string failures;
  if (wav_)
    if (const auto failure = wav_->finish(now_)) failures = failure->message;
  if (log_file_) {
    const bool failed = std::fflush(log_file_.get()) != 0 || std::ferror(log_file_.get());
    // Saved before reset, because closing the file may change errno.
    const int err = errno;
    log_file_.reset();
    if (failed)
      failures += (failures.empty() ? "" : "; ") + ("cannot write " + (options_.out_dir / "log.jsonl").string() + ": " + std::strerror(err));
  }
  if (!failures.empty()) throw std::runtime_error(failures);
}

HeadlessResult run_headless(const std::filesystem::path& workdir, std::string_view script,
                            const HeadlessOptions& options, std::function<int(PC&)> program) {
  // The script is parsed before the host is made, so a bad one throws before any file is created.
  HeadlessHost host(parse_script(script), options);
  PC pc(host, workdir, options.delivered);
  std::optional<ReplaySource> source;
  if (options.replay) {
    host.set_replaying();
    source.emplace(*options.replay, [&host](double ms) {
      host.follow_clock(ms);
      return true;
    });
    // follow_clock shows the watcher nothing until this is set, so it comes before the program
    // starts.
    host.watch_screen(&pc.screen());
    pc.set_source(&*source);
  }
  std::unique_ptr<SessionRecorder> recorder;
  if (options.record) {
    recorder = std::make_unique<SessionRecorder>(*options.record, workdir, RecordingStart{.language = options.record_language});
    pc.set_tap(recorder.get());
  }
  int status = 0;
  std::string diverged;
  try {
    status = program(pc);
  } catch (const ReplayDiverged& e) {
    // Kept for the result and logged here, ahead of the exit event that finish writes.
    diverged = e.what();
    host.log("\"event\":\"diverged\",\"message\":" + json_string(diverged));
    status = 3;
  } catch (const RunStopped&) {
    // Stopped inside the fatal report, with no key left to press.
    status = host.fatal_seen() ? 255 : 0;
  } catch (const QuitRequested&) {
    status = 0;
  }
  if (recorder) {
    // Detached first, so that the PC no longer points at the recorder once it is closed.
    pc.set_tap(nullptr);
    recorder->close();
  }
  // Adds the exit line and the "final" dump, so it must run before the log and dumps are moved out
  // below.
  host.finish(pc.screen(), status);
  // The screen is copied as it is made, not made blank first.
  HeadlessResult r{.status = status,
                   .log = std::move(host.log_lines()),
                   .dumps = std::move(host.dumps()),
                   .screen = pc.screen().as_seen(),
                   .diverged = std::move(diverged),
                   .moments = std::move(host.moments())};
  r.end_ms = host.now_ms();
  return r;
}

}  // namespace vorn
