#include "machine/whole_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <algorithm>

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

std::optional<WriteFailure> write_file_in_place(const std::filesystem::path& link_or_target, const FillDescriptor& fill,
                                                std::optional<std::filesystem::perms> mode) {
  const std::filesystem::path target = path_links_lead_to(link_or_target);
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) return write_failure(link_or_target, EISDIR);

  int fd = -1;
  std::string temp;
  if (const int err = make_temporary(target, temp, [&fd](const char* name) {
        fd = ::open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        return fd < 0 ? errno : 0;
      }))
    return write_failure(link_or_target, err);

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
    ::unlink(temp.c_str());
    ::sigaction(SIGXFSZ, &saved, nullptr);
    throw;
  }
  while (!err && ::fsync(fd) != 0)
    if (errno != EINTR) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  ::sigaction(SIGXFSZ, &saved, nullptr);
  if (!err && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(temp.c_str());
    return write_failure(link_or_target, err);
  }
  if (const int sync_err = sync_directory(target)) return write_failure(link_or_target, sync_err);
  return std::nullopt;
}

std::optional<WriteFailure> link_in_place(const std::filesystem::path& target, const std::filesystem::path& file) {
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

void ignore_file_size_signal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace vorn
