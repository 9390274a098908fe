// vorn-run: vorn on the headless machine, driven by a script, with dumps and
// an event log. Tests, bug reports and demos go through here.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "machine/fatal.hpp"
#include "hosts/headless/headless_host.hpp"
#include "machine/pc.hpp"
#include "machine/records.hpp"
#include "formats/replay.hpp"
#include "hosts/sdl/sdl_host.hpp"
#include "screens/program.hpp"
#include "machine/time_of_day.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kUsageStatus = 2;
// A replay that no longer matches its recording.
constexpr int kDivergedStatus = 3;

const char kUsage[] =
    "usage: vorn-run [--dir DIR] [--script FILE] [--out DIR] [--clock HH:MM:SS.cc]\n"
    "                [--max-time SECONDS] [--wav FILE] [--record FILE]\n"
    "       vorn-run --replay FILE [--window] [--dir DIR] [--out DIR] [--wav FILE]\n";

struct Args {
  std::optional<fs::path> dir, script, out, wav, record, replay;
  bool window = false;
  vorn::TimeOfDay clock{};
  double max_time_s = 3600;
};

[[noreturn]] void usage_error(const std::string& what) {
  std::fprintf(stderr, "vorn-run: %s\n%s", what.c_str(), kUsage);
  std::exit(kUsageStatus);
}

Args parse_args(int argc, char** argv) {
  Args a;
  for (int i = 1; i < argc; ++i) {
    const std::string_view opt = argv[i];
    if (opt == "--help" || opt == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    if (opt == "--window") {
      a.window = true;
      continue;
    }
    if (i + 1 >= argc) usage_error("unknown option or missing value: " + std::string(opt));
    const char* value = argv[++i];
    if (opt == "--dir") {
      a.dir = value;
    } else if (opt == "--script") {
      a.script = value;
    } else if (opt == "--out") {
      a.out = value;
    } else if (opt == "--wav") {
      a.wav = value;
    } else if (opt == "--record") {
      a.record = value;
    } else if (opt == "--replay") {
      a.replay = value;
    } else if (opt == "--clock") {
      if (!vorn::parse_time_of_day(value, a.clock)) usage_error("--clock wants HH:MM:SS.cc, not " + std::string(value));
    } else if (opt == "--max-time") {
      const std::string_view v = value;
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), a.max_time_s, std::chars_format::fixed);
      if (ec != std::errc() || p != v.data() + v.size() || !(a.max_time_s >= 0) || !std::isfinite(a.max_time_s))
        usage_error("--max-time wants seconds, not " + std::string(v));
    } else {
      usage_error("unknown option: " + std::string(opt));
    }
  }
  if (a.window && !a.replay) usage_error("--window shows a recording: it needs --replay FILE");
  if (a.replay && (a.script || a.record)) usage_error("--replay plays a recording: no --script or --record with it");
  if (a.window && a.wav) usage_error("--wav records the headless machine, not the window");
  return a;
}

fs::path executable_dir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : exe.parent_path();
}

// The delivered data: beside the build tree's tools, or under share/vorn of
// the installation.
std::optional<fs::path> delivered_data() {
  const fs::path here = executable_dir();
  for (const fs::path& p : {here / "../../data", here / "../share/vorn", here / "../../share/vorn"}) {
    std::error_code ec;
    if (fs::is_directory(p, ec)) return fs::weakly_canonical(p);
  }
  return std::nullopt;
}

// A fresh directory that holds a copy of the delivered data while the run
// lasts, and goes away with it.
class TempCopy {
 public:
  TempCopy() {
    std::string tmpl = (fs::temp_directory_path() / "vorn-run-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error(std::string("cannot make a temporary directory: ") + std::strerror(errno));
    path_ = tmpl;
    if (const auto data = delivered_data())
      fs::copy(*data, path_, fs::copy_options::recursive);
    else
      std::fprintf(stderr, "vorn-run: no delivered data found near %s; running in an empty directory\n",
                   executable_dir().c_str());
  }
  ~TempCopy() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempCopy(const TempCopy&) = delete;
  TempCopy& operator=(const TempCopy&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// No script is near this size; a larger one is refused unread.
constexpr std::uintmax_t kMostScriptBytes = 1 << 20;

std::string read_script(const fs::path& file) {
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  const std::string named = "the script " + file.string();
  if (ec || !fs::exists(status)) throw std::runtime_error("cannot read " + named + ": no such file");
  if (!fs::is_regular_file(status)) throw std::runtime_error("cannot read " + named + ": not a plain file");
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec || size > kMostScriptBytes)
    throw std::runtime_error("cannot read " + named + ": larger than " + std::to_string(kMostScriptBytes >> 20) +
                             " MB, which no script needs");
  std::ifstream f(file, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + named + ": " + std::strerror(errno));
  std::string text(static_cast<std::size_t>(size), '\0');
  f.read(text.data(), static_cast<std::streamsize>(size));
  if (f.bad()) throw std::runtime_error("cannot read " + named + ": " + std::strerror(errno));
  text.resize(static_cast<std::size_t>(f.gcount()));
  return text;
}

}  // namespace

// Shows a recording in the window at its original pace.
int show_in_window(const fs::path& workdir, vorn::Recording rec) {
  std::unique_ptr<vorn::SdlHost> host;
  try {
    host = std::make_unique<vorn::SdlHost>();
  } catch (const vorn::NoDisplay& e) {
    std::fprintf(stderr, "vorn-run: %s\n", e.what());
    return 1;
  }
  host->set_replaying();
  vorn::PC pc(*host, workdir);
  vorn::ReplaySource source(std::move(rec), [&](double ms) { host->pace_to(pc, ms); });
  pc.set_source(&source);
  int status = 0;
  try {
    status = vorn::run_vorn(pc);
  } catch (const vorn::RunStopped&) {
    status = 0;  // the recording ends here
  } catch (const vorn::QuitRequested&) {
    return 0;  // the window was closed, or the player closed it in the recording
  } catch (const vorn::ReplayDiverged& e) {
    std::fprintf(stderr, "vorn-run: %s\n", e.what());
    return kDivergedStatus;
  }
  pc.set_source(nullptr);
  host->linger(pc, 2000);
  return status;
}

int replay(const Args& a) {
  vorn::Recording rec;
  try {
    rec = vorn::read_recording(*a.replay);
  } catch (const vorn::RecordingError& e) {
    std::fprintf(stderr, "vorn-run: %s: %s\n", a.replay->c_str(), e.what());
    return kUsageStatus;
  }
  if (rec.truncated)
    std::fprintf(stderr, "vorn-run: %s is cut short; it plays up to where it ends\n", a.replay->c_str());
  if (a.dir && !fs::is_directory(*a.dir)) usage_error("no such directory: " + a.dir->string());
  try {
    std::optional<TempCopy> temp;
    if (!a.dir) temp.emplace();
    const fs::path workdir = a.dir ? fs::absolute(*a.dir) : temp->path();
    vorn::remove_stale_temporary_files(workdir);
    // The record files as they were when the session began.
    vorn::restore_recorded_files(rec, workdir);
    if (a.window) return show_in_window(workdir, std::move(rec));
    vorn::HeadlessOptions o;
    o.max_time_s = std::numeric_limits<double>::infinity();
    o.out_dir = a.out ? *a.out : fs::current_path();
    o.wav = a.wav;
    o.replay = &rec;
    const vorn::HeadlessResult r = vorn::run_headless(workdir, "", o);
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

int main(int argc, char** argv) {
  // Past a file-size limit a write fails and says so, instead of the system
  // ending the program without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  const Args a = parse_args(argc, argv);
  if (a.replay) return replay(a);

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
    vorn::parse_script(script);
  } catch (const vorn::ScriptError& e) {
    std::fprintf(stderr, "vorn-run: %s: %s\n", a.script ? a.script->c_str() : "script", e.what());
    return kUsageStatus;
  }
  if (a.dir && !fs::is_directory(*a.dir)) usage_error("no such directory: " + a.dir->string());

  try {
    std::optional<TempCopy> temp;
    if (!a.dir) temp.emplace();
    vorn::HeadlessOptions o;
    o.clock = a.clock;
    o.max_time_s = a.max_time_s;
    o.out_dir = a.out ? *a.out : fs::current_path();
    o.write_files = true;
    o.wav = a.wav;
    o.record = a.record;
    const fs::path workdir = a.dir ? fs::absolute(*a.dir) : temp->path();
    // As the game does at start-up: what writes killed halfway left behind goes.
    vorn::remove_stale_temporary_files(workdir);
    const vorn::HeadlessResult r = vorn::run_headless(workdir, script, o);
    return r.status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorn-run: %s\n", e.what());
    return 1;
  }
}
