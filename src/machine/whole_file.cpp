#include "machine/whole_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vorn {

std::filesystem::path path_links_lead_to(std::filesystem::path p) {
  std::error_code ec;
  for (int hops = 0; hops < 40 && std::filesystem::is_symlink(p, ec); ++hops) {
    auto to = std::filesystem::read_symlink(p, ec);
    if (ec) break;
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  return p;
}

FileRead read_whole_file(const std::filesystem::path& file, std::size_t most) {
  FileRead r;
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    r.error = errno;
    r.outcome = r.error == ENOENT ? FileRead::Outcome::Missing : FileRead::Outcome::CannotOpen;
    return r;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    r.directory = S_ISDIR(st.st_mode);
    r.outcome = FileRead::Outcome::NotRegular;
    ::close(fd);
    return r;
  }
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, most + 1 - r.bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.error = errno;
      r.outcome = FileRead::Outcome::Failed;
      break;
    }
    if (n == 0) break;
    r.bytes.append(buf, static_cast<std::size_t>(n));
    if (r.bytes.size() > most) {
      r.bytes.resize(most);
      r.outcome = FileRead::Outcome::TooLarge;
      break;
    }
  }
  ::close(fd);
  return r;
}

bool is_temporary_file_name(std::string_view name) {
  if (name.size() < 9 || name[0] != '.' || name[name.size() - 7] != '.') return false;
  for (char c : name.substr(name.size() - 6))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

void remove_stale_temporary_files(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    if (!is_temporary_file_name(e.path().filename().string())) continue;
    std::error_code ec2;
    // Only the game's own: a plain file, not a link, and old enough that no
    // other game in this directory can still be writing it.
    if (!e.is_regular_file(ec2) || e.is_symlink(ec2)) continue;
    const auto changed = e.last_write_time(ec2);
    if (ec2 || now - changed < kTemporaryFileAge) continue;
    fs::remove(e.path(), ec2);
  }
}

namespace {

WriteFailure write_failure(const std::filesystem::path& target, int err) {
  return {err, "cannot write " + target.string() + ": " + std::strerror(err)};
}

// What stands at a path that the writer must not replace, in a few words;
// empty for a plain file or nothing at all.
std::string what_is_not_a_plain_file(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return {};
  if (S_ISDIR(st.st_mode)) return "a directory";
  if (S_ISFIFO(st.st_mode)) return "a named pipe";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISLNK(st.st_mode)) return "a symbolic link that leads round in a circle";
  return "no plain file";
}

// The writer renames its temporary over the target, which would put a plain
// file in the place of a device, a named pipe or a socket (as root, even
// /dev/null's): only a plain file, or nothing, is replaced; a link is
// followed only to one.
std::optional<WriteFailure> refusal_to_replace(const std::filesystem::path& link_or_target,
                                               const std::filesystem::path& target) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0) return std::nullopt;
  const std::string what = what_is_not_a_plain_file(st);
  if (what.empty()) return std::nullopt;
  const int err = S_ISDIR(st.st_mode) ? EISDIR : S_ISLNK(st.st_mode) ? ELOOP : EINVAL;
  const std::string where = target == link_or_target ? "it is " : "it leads to " + target.string() + ", ";
  return WriteFailure{err, "cannot write " + link_or_target.string() + ": " + where + what +
                               ", not a plain file; it is left as it is"};
}

// A write cut short by an ending signal (Ctrl+C, a logout, a kill) must not
// leave its temporary behind. Each write under way keeps the temporary's
// name in a slot of its own, ready before the file is made, so that the
// signal's handler needs nothing but unlink(); the handler takes the
// signal's place only where the signal would have ended the program anyway
// (the window turns these signals into its quit, and keeps doing so).
constexpr std::array kEndingSignals = {SIGINT, SIGTERM, SIGHUP};

struct TemporarySlot {
  enum State : int { kFree, kClaimed, kReady, kRemoving };
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may touch only lock-free atomics");

// More writes at once than this (threads) are still made; they only lose the
// clean-up on a signal.
std::array<TemporarySlot, 16> temporary_slots;

extern "C" void remove_temporaries_and_end(int sig) {
  const int saved_errno = errno;
  for (TemporarySlot& slot : temporary_slots) {
    int ready = TemporarySlot::kReady;
    if (slot.state.compare_exchange_strong(ready, TemporarySlot::kRemoving)) ::unlink(slot.path);
  }
  // Ended by the signal as the program would have been without the handler,
  // so that its parent sees why.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(sig, &fallback, nullptr);
  ::raise(sig);  // delivered once the handler returns
  errno = saved_errno;
}

// The handler stands while any write is under way, in any thread.
std::mutex writes_mutex;
int writes_under_way = 0;

void writes_begin() {
  const std::lock_guard lock(writes_mutex);
  if (writes_under_way++ > 0) return;
  for (const int sig : kEndingSignals) {
    struct sigaction now {};
    if (::sigaction(sig, nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) || now.sa_handler != SIG_DFL) continue;
    struct sigaction handler {};
    handler.sa_handler = remove_temporaries_and_end;
    sigemptyset(&handler.sa_mask);
    for (const int other : kEndingSignals) sigaddset(&handler.sa_mask, other);
    ::sigaction(sig, &handler, nullptr);
  }
}

void writes_end() {
  const std::lock_guard lock(writes_mutex);
  if (--writes_under_way > 0) return;
  for (const int sig : kEndingSignals) {
    struct sigaction now {};
    // One the program set meanwhile stays.
    if (::sigaction(sig, nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) ||
        now.sa_handler != remove_temporaries_and_end)
      continue;
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(sig, &fallback, nullptr);
  }
}

// A write's hold on a slot, from before its temporary is made until the
// temporary is renamed or removed.
class TemporaryWatch {
 public:
  TemporaryWatch() {
    writes_begin();
    for (TemporarySlot& s : temporary_slots) {
      int free = TemporarySlot::kFree;
      if (s.state.compare_exchange_strong(free, TemporarySlot::kClaimed)) {
        slot_ = &s;
        break;
      }
    }
  }
  ~TemporaryWatch() {
    forget();
    writes_end();
  }
  TemporaryWatch(const TemporaryWatch&) = delete;
  TemporaryWatch& operator=(const TemporaryWatch&) = delete;

  // The name about to be tried, kept whole; the program may change its
  // directory meanwhile, so it is kept absolute. A name that cannot be kept
  // is written without the clean-up.
  void prepare(const char* name) {
    prepared_ = false;
    if (!slot_) return;
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(name, ec).string();
    if (ec || absolute.size() >= sizeof slot_->path) return;
    std::memcpy(slot_->path, absolute.c_str(), absolute.size() + 1);
    prepared_ = true;
  }
  // The prepared name is made, and ours: from here on the handler removes it.
  void arm() {
    if (!slot_ || !prepared_) return;
    int claimed = TemporarySlot::kClaimed;
    slot_->state.compare_exchange_strong(claimed, TemporarySlot::kReady);
  }
  // The temporary is gone (renamed or removed): nothing more to remove.
  void forget() {
    if (!slot_) return;
    int ready = TemporarySlot::kReady;
    if (!slot_->state.compare_exchange_strong(ready, TemporarySlot::kFree)) {
      int claimed = TemporarySlot::kClaimed;
      slot_->state.compare_exchange_strong(claimed, TemporarySlot::kFree);
    }
    // Left kRemoving: the handler has it, and the program is ending.
    slot_ = nullptr;
  }

 private:
  TemporarySlot* slot_ = nullptr;
  bool prepared_ = false;
};

// The six letters or digits of a temporary file's name: unique enough that a
// clash (refused by O_EXCL, and tried again) is rare.
std::string temporary_suffix() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t x = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                    (static_cast<std::uint64_t>(::getpid()) << 32) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15u);
  // splitmix64's finish, so that neighbouring counts give unlike names
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
  x ^= x >> 31;
  std::string s(6, ' ');
  for (char& c : s) {
    c = kLetters[x % 62];
    x /= 62;
  }
  return s;
}

// A free name for a temporary file beside `target`, made by `make` (which
// answers 0 or the system's error); EEXIST means the name was taken, and
// another is tried.
int make_temporary(const std::filesystem::path& target, std::string& temp, const std::function<int(const char*)>& make) {
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  // A name near the system's limit keeps its beginning: the pattern, not the
  // whole name, is what marks the file as the writer's.
  const std::string stem = "." + target.filename().string().substr(0, 200) + ".";
  int err = EEXIST;
  for (int tries = 0; tries < 100 && err == EEXIST; ++tries) {
    temp = (dir / (stem + temporary_suffix())).string();
    err = make(temp.c_str());
  }
  return err;
}

// The rename itself reaches the disk with the directory. A file system that
// cannot sync a directory says EINVAL (or, as the browser's storage does,
// EBADF), and a directory we may write but not read cannot be opened for it:
// the rename has been made, and there is nothing more to do. Any other
// error is the disk's and is reported.
int sync_directory(const std::filesystem::path& target) {
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return 0;
  int err = 0;
  while (::fsync(dfd) != 0) {
    if (errno == EINTR) continue;
    if (errno != EINVAL && errno != EBADF && errno != ENOTSUP) err = errno;
    break;
  }
  ::close(dfd);
  return err;
}

}  // namespace

std::optional<WriteFailure> write_file_in_place(const std::filesystem::path& target, std::string_view bytes,
                                                std::optional<std::filesystem::perms> mode) {
  return write_file_in_place(target, [bytes](const PutBytes& put) { put(bytes); }, mode);
}

std::optional<WriteFailure> write_file_in_place(const std::filesystem::path& target, const FillFile& fill,
                                                std::optional<std::filesystem::perms> mode) {
  return write_file_in_place(
      target,
      FillDescriptor([&fill](int fd) {
        int err = 0;
        fill([&](std::string_view piece) {
          while (!err && !piece.empty()) {
            const ssize_t w = ::write(fd, piece.data(), piece.size());
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
              err = errno;
            } else {
              piece.remove_prefix(static_cast<std::size_t>(w));
            }
          }
          return err == 0;
        });
        return err;
      }),
      mode);
}

std::optional<WriteFailure> refusal_to_write_in_place(const std::filesystem::path& link_or_target) {
  return refusal_to_replace(link_or_target, path_links_lead_to(link_or_target));
}

std::optional<WriteFailure> write_file_in_place(const std::filesystem::path& link_or_target, const FillDescriptor& fill,
                                                std::optional<std::filesystem::perms> mode) {
  const std::filesystem::path target = path_links_lead_to(link_or_target);
  if (auto refused = refusal_to_replace(link_or_target, target)) return refused;
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;

  TemporaryWatch watch;
  int fd = -1;
  std::string temp;
  if (const int err = make_temporary(target, temp, [&fd, &watch](const char* name) {
        watch.prepare(name);
        fd = ::open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) return errno;
        watch.arm();
        return 0;
      }))
    return write_failure(link_or_target, err);
  const auto remove_temporary = [&] {
    ::unlink(temp.c_str());
    watch.forget();
  };

  // A mode that cannot be set (a file system without them) leaves the file
  // with its default one.
  if (mode) {
    ::fchmod(fd, static_cast<mode_t>(*mode) & 07777);
  } else if (exists) {
    ::fchmod(fd, old.st_mode & 07777);
  }

  // Without the program's own start-up call (a test, a library user), the
  // write past a file-size limit must still fail rather than end the program.
  struct sigaction ignore {}, saved {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, &saved);

  int err = 0;
  try {
    err = fill(fd);
  } catch (...) {
    ::close(fd);
    remove_temporary();
    ::sigaction(SIGXFSZ, &saved, nullptr);
    throw;
  }
  while (!err && ::fsync(fd) != 0)
    if (errno != EINTR) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  ::sigaction(SIGXFSZ, &saved, nullptr);
  if (err) {
    remove_temporary();
    return write_failure(link_or_target, err);
  }
  // What stands there may have changed while the contents were made (a
  // video takes minutes): the rule holds at the rename too.
  if (auto refused = refusal_to_replace(link_or_target, target)) {
    remove_temporary();
    return refused;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    err = errno;
    remove_temporary();
    return write_failure(link_or_target, err);
  }
  watch.forget();
  if (const int sync_err = sync_directory(target)) return write_failure(link_or_target, sync_err);
  return std::nullopt;
}

std::optional<WriteFailure> link_in_place(const std::filesystem::path& target, const std::filesystem::path& file) {
  // The name itself is replaced, a link of its own or a plain file, never
  // what it leads to; nor is anything else.
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
    if (auto refused = refusal_to_replace(target, target)) return refused;
  std::string temp;
  int err = make_temporary(target, temp, [&](const char* name) {
    if (::link(file.c_str(), name) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    const int hard = errno;
    if (::symlink(file.filename().c_str(), name) == 0) return 0;
    return errno == EEXIST ? EEXIST : hard;
  });
  if (err) return write_failure(target, err);
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    err = errno;
    ::unlink(temp.c_str());
    return write_failure(target, err);
  }
  if (const int sync_err = sync_directory(target)) return write_failure(target, sync_err);
  return std::nullopt;
}

namespace {

// The program's name for the message, kept before the end, when there is no
// allocating.
char program_for_output_check[64] = "vorn";

extern "C" void check_standard_output() {
  bool out_failed = false;
  int cause = 0;
  if (std::fflush(stdout) != 0) {
    out_failed = true;
    cause = errno;
  } else if (std::ferror(stdout)) {
    out_failed = true;  // an earlier write failed; its cause is gone
  }
  if (out_failed)
    std::fprintf(stderr, "%s: cannot write the standard output%s%s\n", program_for_output_check, cause ? ": " : "",
                 cause ? std::strerror(cause) : "");
  const bool err_failed = std::fflush(stderr) != 0 || std::ferror(stderr);
  if (out_failed || err_failed) std::_Exit(1);
}

}  // namespace

void check_standard_output_at_exit(std::string_view program) {
  const std::size_t n = std::min(program.size(), sizeof program_for_output_check - 1);
  std::memcpy(program_for_output_check, program.data(), n);
  program_for_output_check[n] = '\0';
  static const bool registered = std::atexit(check_standard_output) == 0;
  (void)registered;
}

void ignore_file_size_signal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace vorn
