// Child commands. There is no DOS command interpreter here, so vorn brings a
// small one of its own: the built-in "ren" with DOS wildcards, and programs
// named NAME.exe in the working directory, started directly with the rest of
// the line as their arguments. No shell ever sees a command line, so nothing
// in it can do more than name a program that isn't there.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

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

bool rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace flag: the listing was checked just before.
  std::error_code ec;
  if (fs::exists(fs::symlink_status(to, ec))) return false;
  fs::rename(from, to, ec);
  return !ec;
}

void ren(PC& pc, const std::vector<std::string>& words) {
  if (words.size() < 3) return pc.print_text("Required parameter missing");
  if (words.size() > 3) return pc.print_text("Too many parameters");
  if (!plain_name(words[1]) || !plain_name(words[2])) return pc.print_text("Invalid parameter");
  const Parts from = split(words[1]);
  const Parts to = split(words[2]);

  // The whole directory, in lower case, to find what a new name would clash with.
  std::set<std::string> taken;
  std::vector<std::string> found;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(pc.workdir(), ec)) {
    const std::string name = e.path().filename().string();
    taken.insert(lowered(name));
    std::error_code ec2;
    if (e.is_regular_file(ec2) && matches(from, split(name))) found.push_back(name);
  }
  if (found.empty()) return pc.print_text("File not found");
  std::sort(found.begin(), found.end());

  bool failed = false;
  for (const std::string& name : found) {
    const std::string target = new_name(to, split(name));
    if (target == name) continue;
    // A clash with another file fails this rename alone; the others go on.
    if (!plain_name(target) || (taken.count(lowered(target)) && !same_name(target, name)) ||
        !rename_no_replace(pc.path(name), pc.path(target))) {
      failed = true;
      continue;
    }
    taken.erase(lowered(name));
    taken.insert(lowered(target));
  }
  if (failed) pc.print_text("Duplicate file name or file not found");
}

// The file NAME.exe of the working directory, in any case, or the empty path.
fs::path find_program(const PC& pc, std::string_view word) {
  if (!plain_name(word)) return {};
  std::string file(word);
  if (!(file.size() > 4 && same_name(std::string_view(file).substr(file.size() - 4), ".exe"))) file += ".exe";
  fs::path best;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(pc.workdir(), ec)) {
    const std::string name = e.path().filename().string();
    std::error_code ec2;
    if (!same_name(name, file) || !e.is_regular_file(ec2)) continue;
    if (name == file) return e.path();
    if (best.empty() || name < best.filename().string()) best = e.path();
  }
  return best;
}

// Shows what a command prints at the cursor, line ends as line ends.
class Output {
 public:
  explicit Output(PC& pc) : pc_(pc) {}
  void add(const char* data, std::size_t n) {
    pending_.append(data, n);
    std::size_t nl;
    while ((nl = pending_.find('\n')) != std::string::npos) {
      std::string line = pending_.substr(0, nl);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pc_.print_text(line, true);
      pending_.erase(0, nl + 1);
    }
  }
  void finish() {
    if (!pending_.empty()) pc_.print_text(pending_, false);
    pending_.clear();
  }

 private:
  PC& pc_;
  std::string pending_;
};

class Child {
 public:
  ~Child() {
    if (fd_ >= 0) ::close(fd_);
    if (pid_ > 0) {
      // Left early (the window closed): the program goes with it.
      ::kill(pid_, SIGTERM);
      reap();
    }
  }

  bool start(const fs::path& program, const std::vector<std::string>& words, const fs::path& dir, bool silent) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    fd_ = fds[0];
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    // The program gets its three streams and none of vorn's other files.
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);

    std::vector<std::string> args;
    args.push_back(program.filename().string());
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

    const int rc = ::posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    if (rc != 0) pid_ = 0;
    return rc == 0;
  }

  // Shows its output until it closes it, keeping the window alive and the
  // keys queued meanwhile, then waits for its end.
  void run(PC& pc) {
    Output out(pc);
    char buf[4096];
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      const int k = ::poll(&p, 1, 20);
      if (k > 0) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0) {
          out.add(buf, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          break;
        }
      } else if (k < 0 && errno != EINTR) {
        break;
      }
      pc.host_poll();
    }
    out.finish();
    reap();
    pc.host_poll();
  }

 private:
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
  const fs::path program = find_program(pc, words[0]);
  if (program.empty()) return pc.print_text("Bad command or file name");
  const ChildRunning running(pc.host());
  Child child;
  if (!child.start(program, words, pc.workdir(), pc.host().is_virtual()))
    return pc.print_text("Bad command or file name");
  child.run(pc);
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
