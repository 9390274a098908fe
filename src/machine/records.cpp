// The record files, read item by item as the game's runtime read them and
// rewritten whole; and the writer of every file vorn writes in place.
#include "machine/records.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "machine/fatal.hpp"
#include "machine/pc.hpp"
#include "machine/whole_file.hpp"

namespace vorn {

namespace {

// The runtime's words for what the system reports.
std::string error_text(int err) {
  switch (err) {
    case ENOENT: return "File not found";
    case EACCES:
    case EPERM:
    case EROFS: return "Permission denied";
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return "Disk full";
    case ENOTDIR: return "Path not found";
    case EIO: return "Device I/O error";
    default: return "Path/File access error";
  }
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_line_end(char c) { return c == '\r' || c == '\n'; }

// A record file reached through a link is rewritten where the link points, so
// that the link stays.
std::filesystem::path real_target(std::filesystem::path p) {
  std::error_code ec;
  for (int hops = 0; hops < 40 && std::filesystem::is_symlink(p, ec); ++hops) {
    auto to = std::filesystem::read_symlink(p, ec);
    if (ec) break;
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  return p;
}

}  // namespace

std::string read_game_file(const std::filesystem::path& path, std::size_t most, bool& longer) {
  // Without waiting: a pipe or a device must not hold the game up.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw Fatal(error_text(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool dir = S_ISDIR(st.st_mode);
    ::close(fd);
    throw Fatal(dir ? "Path/File access error" : "Bad file mode");
  }
  std::string data;
  char buf[4096];
  longer = false;
  for (;;) {
    const std::size_t want = std::min(sizeof buf, most + 1 - data.size());
    const ssize_t n = ::read(fd, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      throw Fatal(error_text(err));
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
    if (data.size() > most) {
      data.resize(most);
      longer = true;
      break;
    }
  }
  ::close(fd);
  return data;
}

namespace {

std::string record_file_bytes(PC& pc, std::string_view name) {
  bool longer = false;
  std::string data = read_game_file(pc.path(name), kMostRecordBytes, longer);
  // No record file of the game comes near this: it is not one of them.
  if (longer) throw Fatal("Out of memory");
  return data;
}

}  // namespace

RecordReader::RecordReader(PC& pc, std::string_view name) : RecordReader(record_file_bytes(pc, name)) {}

RecordReader::RecordReader(std::string bytes) : data_(std::move(bytes)) {
  // A DOS end-of-file mark ends the text there.
  if (const auto eof = data_.find('\x1a'); eof != std::string::npos) data_.resize(eof);
}

// An item: blanks and line ends before it are skipped. A quoted item is the
// exact text between its quotes (an unclosed quote runs to the end of the
// file); an item without quotes runs to the next comma or line end, its
// trailing blanks dropped. After the item, blanks and one comma or one line
// end are taken.
std::string RecordReader::item() {
  const std::size_t n = data_.size();
  while (pos_ < n && (is_blank(data_[pos_]) || is_line_end(data_[pos_]))) ++pos_;
  if (pos_ >= n) throw Fatal("Input past end of file");

  std::string text;
  if (data_[pos_] == '"') {
    const auto close = data_.find('"', pos_ + 1);
    const std::size_t end = close == std::string::npos ? n : close;
    text = data_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = close == std::string::npos ? n : close + 1;
    while (pos_ < n && is_blank(data_[pos_])) ++pos_;
  } else {
    std::size_t end = pos_;
    while (end < n && data_[end] != ',' && !is_line_end(data_[end])) ++end;
    std::size_t last = end;
    while (last > pos_ && is_blank(data_[last - 1])) --last;
    text = data_.substr(pos_, last - pos_);
    pos_ = end;
  }
  if (pos_ < n && data_[pos_] == ',') {
    ++pos_;
  } else if (pos_ < n && data_[pos_] == '\r') {
    ++pos_;
    if (pos_ < n && data_[pos_] == '\n') ++pos_;
  } else if (pos_ < n && data_[pos_] == '\n') {
    ++pos_;
  }
  return text;
}

double numeric_value(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto digit = [&](std::size_t k) { return k < n && text[k] >= '0' && text[k] <= '9'; };
  while (i < n && is_blank(text[i])) ++i;
  std::string number;
  if (i < n && (text[i] == '-' || text[i] == '+')) number += text[i++];
  bool any_digit = false;
  while (digit(i)) number += text[i++], any_digit = true;
  if (i < n && text[i] == '.') {
    number += text[i++];
    while (digit(i)) number += text[i++], any_digit = true;
  }
  if (!any_digit) return 0;
  // An exponent counts only when digits follow it (1E5, 2.5D-3, 7e+2).
  if (i < n && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    std::size_t k = i + 1;
    std::string exponent = "e";
    if (k < n && (text[k] == '-' || text[k] == '+')) exponent += text[k++];
    if (digit(k)) {
      while (digit(k)) exponent += text[k++];
      number += exponent;
    }
  }
  const double v = std::strtod(number.c_str(), nullptr);
  // Nothing the game stores comes near; a value past the reals stays finite.
  if (std::isinf(v)) return std::copysign(1.7976931348623157e308, v);
  return v;
}

// The game rewrites these files whole, so a write cut short must never leave a
// torn or empty file: they are written in place like every file vorn writes.
void write_records(PC& pc, std::string_view name, const std::vector<std::vector<std::string>>& records) {
  std::string bytes;
  for (const auto& record : records) {
    for (std::size_t i = 0; i < record.size(); ++i) {
      if (i) bytes += ',';
      bytes += '"';
      bytes += record[i];
      bytes += '"';
    }
    bytes += "\r\n";
  }

  const std::filesystem::path target = real_target(pc.path(name));
  const std::string target_s = target.string();
  struct stat old {};
  const bool exists = ::stat(target_s.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) throw Fatal("Path/File access error");
  // A file the player made read-only stays as it is, whoever plays (the
  // system lets its administrator write anything, the game does not).
  if (exists && (old.st_mode & 0222) == 0) throw Fatal("Permission denied");
  if (exists && ::access(target_s.c_str(), W_OK) != 0) throw Fatal(error_text(errno));
  remove_stale_temporary_files(pc.workdir());

  if (const auto failure = write_file_in_place(target, bytes))
    throw Fatal(failure->error == ENOENT ? "Path not found" : error_text(failure->error));
  pc.log("\"event\":\"write\",\"file\":" + json_string(name));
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

std::optional<WriteFailure> write_file_in_place(const std::filesystem::path& link_or_target, const FillFile& fill,
                                                std::optional<std::filesystem::perms> mode) {
  const std::filesystem::path target = real_target(link_or_target);
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) return write_failure(link_or_target, EISDIR);

  int fd = -1;
  std::string temp;
  if (const int err = make_temporary(target, temp, [&fd](const char* name) {
        fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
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

std::string number_text(int value) {
  const long v = value;
  return (v < 0 ? "-" : " ") + std::to_string(v < 0 ? -v : v);
}

}  // namespace vorn
