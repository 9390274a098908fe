#include "hosts/game_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorn {

GameLock::GameLock(GameLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

GameLock::~GameLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<GameLock> GameLock::take(const std::filesystem::path& dir, std::string& error) {
  error.clear();
  const std::filesystem::path file = dir / kLockFileName;
  // Close-on-exec: a voice player started by the game must not hold the lock
  // on after vorn has ended.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    error = "cannot open " + file.string() + ": " + std::strerror(errno);
    return GameLock(-1);
  }
  int rc;
  do rc = ::flock(fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc == 0) return GameLock(fd);
  const int err = errno;
  ::close(fd);
  if (err == EWOULDBLOCK) return std::nullopt;
  error = "cannot lock " + file.string() + ": " + std::strerror(err);
  return GameLock(-1);
}

}  // namespace vorn
