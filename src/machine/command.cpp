// Child commands. There is no DOS command interpreter here, so vorn brings a
// small one of its own: the built-in "ren" with DOS wildcards, and programs
// named NAME.exe in the game directory, started directly with the rest of
// the line as their arguments. No shell ever sees a command line, so nothing
// in it can do more than name a program that isn't there. A host without
// processes (the browser page) runs the programs itself.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "machine/number_text.hpp"
#include "machine/pc.hpp"

extern char** environ;

namespace vorn {

namespace {

namespace fs = std::filesystem;

// Set for the voice player when the machine's time is virtual: it then decodes
// its voice and ends without a sound.
constexpr const char* kSilentVoices = "VORN_VOICE_SILENT=1";

std::vector<std::string> words_of(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

bool same_name(std::string_view a, std::string_view b) { return lowered(a) == lowered(b); }

// A name of a file of the working directory itself: no path, no drive.
bool plain_name(std::string_view s) {
  if (s.empty() || s == "." || s == "..") return false;
  for (unsigned char c : s)
    if (c < 0x20 || c == '/' || c == '\\' || c == ':') return false;
  return s.find("..") == std::string_view::npos;
}

// DOS names have two parts, the name and the extension after the last dot.
struct Parts {
  std::string name, ext;
};

Parts split(std::string_view s) {
  const std::size_t dot = s.rfind('.');
  if (dot == std::string_view::npos) return {std::string(s), ""};
  return {std::string(s.substr(0, dot)), std::string(s.substr(dot + 1))};
}

// As DOS matches one part: '*' takes the rest of the part, '?' one character
// or none at the end; letters match in either case.
bool part_matches(std::string_view pattern, std::string_view text) {
  std::size_t t = 0;
  for (const char p : pattern) {
    if (p == '*') return true;
    if (p == '?') {
      if (t < text.size()) ++t;
      continue;
    }
    if (t >= text.size() || lower(p) != lower(text[t])) return false;
    ++t;
  }
  return t == text.size();
}

bool matches(const Parts& pattern, const Parts& name) {
  return part_matches(pattern.name, name.name) && part_matches(pattern.ext, name.ext);
}

// The new part: '?' keeps the source's character in its place, '*' the rest
// of the source's part, anything else stands as written.
std::string new_part(std::string_view pattern, std::string_view source) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '*') {
      if (i < source.size()) out += source.substr(i);
      break;
    }
    if (pattern[i] == '?') {
      if (i < source.size()) out += source[i];
    } else {
      out += pattern[i];
    }
  }
  return out;
}

std::string new_name(const Parts& pattern, const Parts& source) {
  const std::string name = new_part(pattern.name, source.name);
  const std::string ext = new_part(pattern.ext, source.ext);
  return ext.empty() ? name : name + "." + ext;
}

void ren(PC& pc, const std::vector<std::string>& words) {
  if (words.size() < 3) return pc.print_text("Required parameter missing");
  if (words.size() > 3) return pc.print_text("Too many parameters");
  if (!plain_name(words[1]) || !plain_name(words[2])) return pc.print_text("Invalid parameter");
  const Parts from = split(words[1]);
  const Parts to = split(words[2]);

  // The whole directory, in lower case, to find what a new name would clash with.
  std::set<std::string> taken;
  std::vector<GameFiles::Entry> found;
  for (GameFiles::Entry& e : pc.files().list()) {
    taken.insert(lowered(e.name));
    std::error_code ec;
    if (fs::is_regular_file(e.file, ec) && matches(from, split(e.name))) found.push_back(std::move(e));
  }
  if (found.empty()) return pc.print_text("File not found");
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.name < b.name; });

  bool failed = false;
  for (const GameFiles::Entry& e : found) {
    const std::string target = new_name(to, split(e.name));
    if (target == e.name) continue;
    // A clash with another file fails this rename alone; the others go on.
    if (!plain_name(target) || (taken.count(lowered(target)) && !same_name(target, e.name)) ||
        !pc.files().rename(e, target)) {
      failed = true;
      continue;
    }
    taken.erase(lowered(e.name));
    taken.insert(lowered(target));
  }
  if (failed) pc.print_text("Duplicate file name or file not found");
}

// The file NAME.exe of the game directory, in any case; an empty name when
// there is none. A delivered program runs where it is installed.
GameFiles::Entry find_program(const PC& pc, std::string_view word) {
  if (!plain_name(word)) return {};
  std::string file(word);
  if (!(file.size() > 4 && same_name(std::string_view(file).substr(file.size() - 4), ".exe"))) file += ".exe";
  GameFiles::Entry best;
  for (GameFiles::Entry& e : pc.files().list()) {
    std::error_code ec;
    if (!same_name(e.name, file) || !fs::is_regular_file(e.file, ec)) continue;
    if (e.name == file) return e;
    if (best.name.empty() || e.name < best.name) best = std::move(e);
  }
  return best;
}

// Shows what a command prints at the cursor, line ends as line ends. A line
// longer than the whole screen keeps only the part the screen could still
// show once it had scrolled past, so a program that floods keeps its cost in
// step with what it writes.
class Output {
 public:
  explicit Output(PC& pc) : pc_(pc) {}
  void add(const char* data, std::size_t n) {
    std::size_t from = pending_.size();  // no line end before here
    pending_.append(data, n);
    std::size_t begin = 0, nl;
    while ((nl = pending_.find('\n', from)) != std::string::npos) {
      std::string_view line(pending_.data() + begin, nl - begin);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.size() > kMostShown) line.remove_prefix(line.size() - kMostShown);
      pc_.print_text(line, true);
      begin = from = nl + 1;
    }
    // The screen shows at most its last rows of a line that long.
    begin = std::max(begin, pending_.size() > kMostShown ? pending_.size() - kMostShown : 0);
    pending_.erase(0, begin);
  }
  void finish() {
    if (!pending_.empty()) pc_.print_text(pending_, false);
    pending_.clear();
  }

 private:
  static constexpr std::size_t kMostShown = std::size_t{Screen::kRows} * 80;
  PC& pc_;
  std::string pending_;  // the line under way
};

using Clock = std::chrono::steady_clock;

std::string seconds_text(double s) { return shortest_text(s); }

// A program that does not end when asked is ended this long after.
constexpr auto kGrace = std::chrono::seconds(2);

void sleep_a_little() {
  pollfd none{-1, 0, 0};
  ::poll(&none, 0, 10);
}

// How a program is started: in a process group of its own, with no signal
// blocked and every signal as a fresh program finds it (the game ignores
// some of its own that the program should not).
struct Spawn {
  Spawn() {
    if (posix_spawn_file_actions_init(&files) != 0) return;
    if (posix_spawnattr_init(&attributes) != 0) {
      posix_spawn_file_actions_destroy(&files);
      return;
    }
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ready = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                      POSIX_SPAWN_SETSIGDEF) == 0 &&
            posix_spawnattr_setpgroup(&attributes, 0) == 0 && posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
            posix_spawnattr_setsigdefault(&attributes, &all) == 0;
    if (!ready) {
      posix_spawnattr_destroy(&attributes);
      posix_spawn_file_actions_destroy(&files);
    }
  }
  ~Spawn() {
    if (!ready) return;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
  }
  Spawn(const Spawn&) = delete;
  Spawn& operator=(const Spawn&) = delete;

  posix_spawn_file_actions_t files;
  posix_spawnattr_t attributes;
  bool ready = false;
};

// A program started in a process group of its own, so that it and whatever it
// starts in turn end together.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (fd_ >= 0) ::close(fd_);
    // Left early (the window closed): the program goes with it.
    if (pid_ > 0) {
      stop_group();
      reap();
    }
  }

  bool start(const GameFiles::Entry& program, const std::vector<std::string>& words, const fs::path& dir,
             bool silent) {
    std::vector<std::string> args;
    args.push_back(program.name);
    args.insert(args.end(), words.begin() + 1, words.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e)
      if (std::string_view(*e).substr(0, 18) != "VORN_VOICE_SILENT=") envp.push_back(*e);
    std::string silent_var = kSilentVoices;
    if (silent) envp.push_back(silent_var.data());
    envp.push_back(nullptr);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    Spawn spawn;
    if (!spawn.ready) {
      ::close(out[0]);
      ::close(out[1]);
      return false;
    }
    // No input, the output pipe for both of its streams, the working
    // directory, and nothing else of the game's files.
    int err = posix_spawn_file_actions_addopen(&spawn.files, 0, "/dev/null", O_RDONLY, 0);
    if (!err) err = posix_spawn_file_actions_adddup2(&spawn.files, out[1], 1);
    if (!err) err = posix_spawn_file_actions_adddup2(&spawn.files, out[1], 2);
    if (!err) err = posix_spawn_file_actions_addchdir_np(&spawn.files, dir.c_str());
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
    if (!err) err = posix_spawn_file_actions_addclosefrom_np(&spawn.files, 3);
#else
    // A C library that cannot close them in the child starts no program (the
    // page, built with one, runs its programs itself).
    if (!err) err = ENOSYS;
#endif
    pid_t pid = 0;
    // An error of any step, the program's own start among them, comes back here.
    if (!err) err = ::posix_spawn(&pid, program.file.c_str(), &spawn.files, &spawn.attributes, argv.data(), envp.data());
    ::close(out[1]);
    if (err) {
      ::close(out[0]);
      return false;
    }
    pid_ = pid;
    fd_ = out[0];
    return true;
  }

  // Shows its output until it ends, keeping the window alive and the keys
  // queued meanwhile. A program still there after limit is ended; true then.
  bool run(PC& pc, Clock::duration limit) {
    Output out(pc);
    const Clock::time_point deadline = Clock::now() + limit;
    std::vector<char> buf(65536);
    bool too_long = false;
    while (!exited()) {
      if (Clock::now() >= deadline) {
        too_long = true;
        break;
      }
      if (fd_ < 0) {
        // It closed its output but goes on.
        sleep_a_little();
      } else {
        pollfd p{fd_, POLLIN, 0};
        const int k = ::poll(&p, 1, 20);
        if (k > 0) {
          const ssize_t n = ::read(fd_, buf.data(), buf.size());
          if (n > 0) {
            out.add(buf.data(), static_cast<std::size_t>(n));
          } else if (n == 0 || errno != EINTR) {
            ::close(fd_);
            fd_ = -1;
          }
        }
      }
      pc.host_poll();
    }
    if (too_long) {
      stop_group();
    } else {
      // What the program left running goes with it.
      ::killpg(pid_, SIGKILL);
      // What it wrote before its end is still in the pipe (a pipe holds far
      // less than this; a writer that left the group cannot keep us here).
      if (fd_ >= 0) {
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
        ssize_t n;
        for (int reads = 0; reads < 16 && (n = ::read(fd_, buf.data(), buf.size())) > 0; ++reads)
          out.add(buf.data(), static_cast<std::size_t>(n));
      }
    }
    out.finish();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    reap();
    pc.host_poll();
    return too_long;
  }

 private:
  // True once the program has ended; it stays to be reaped, so that its group
  // cannot be mistaken for another while what it left behind is ended.
  bool exited() {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
      if (errno != EINTR) return true;
    }
    return info.si_pid == pid_;
  }

  // The whole group is asked to end, and made to after the grace, or as soon
  // as the program itself has gone.
  void stop_group() {
    if (!exited()) {
      ::killpg(pid_, SIGTERM);
      const Clock::time_point give_up = Clock::now() + kGrace;
      while (!exited() && Clock::now() < give_up) sleep_a_little();
    }
    ::killpg(pid_, SIGKILL);
  }

  void reap() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = 0;
  }

  pid_t pid_ = 0;
  int fd_ = -1;
};

// The host knows a child runs from just before it starts until it is gone,
// however the wait for it ends.
class ChildRunning {
 public:
  explicit ChildRunning(Host& host) : host_(host) { host_.child_running(true); }
  ~ChildRunning() { host_.child_running(false); }
  ChildRunning(const ChildRunning&) = delete;
  ChildRunning& operator=(const ChildRunning&) = delete;

 private:
  Host& host_;
};

void run_program(PC& pc, const std::vector<std::string>& words) {
  const GameFiles::Entry program = find_program(pc, words[0]);
  if (program.name.empty()) return pc.print_text("Bad command or file name");
  if (pc.host().has(HostFeature::RunsPrograms))
    return pc.host().run_program(pc, pc.workdir() / program.name, words);
  const ChildRunning running(pc.host());
  Child child;
  if (!child.start(program, words, pc.workdir(), pc.host().has(HostFeature::VirtualTime)))
    return pc.print_text("Bad command or file name");
  const double limit_s = pc.child_time_limit_s();
  if (child.run(pc, std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit_s))))
    pc.log("\"event\":\"command_ended\",\"program\":" + json_string(program.name) +
           ",\"reason\":\"ran too long\",\"limit_s\":" + seconds_text(limit_s));
}

}  // namespace

void PC::run_command(std::string_view line) {
  log("\"event\":\"command\",\"line\":" + json_string(line));
  const std::vector<std::string> words = words_of(line);
  if (words.empty()) return;
  if (same_name(words[0], "ren") || same_name(words[0], "rename"))
    ren(*this, words);
  else
    run_program(*this, words);
}

}  // namespace vorn
