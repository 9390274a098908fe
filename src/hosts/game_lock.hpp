// One copy of vorn per game directory: two copies writing the same record
// files would overwrite each other's high scores.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vorn {

// A lock on the game directory, held while the object lives. The kernel lets
// it go when the process ends in any way, so a crash never leaves it behind.
class GameLock {
 public:
  GameLock(GameLock&& other) noexcept;
  GameLock& operator=(GameLock&&) = delete;
  GameLock(const GameLock&) = delete;
  ~GameLock();

  // The lock on dir, or nothing when another process holds it. `error` says
  // why when the lock file itself could not be opened (the game then goes on
  // without a lock, as it did before there was one).
  static std::optional<GameLock> take(const std::filesystem::path& dir, std::string& error);

 private:
  explicit GameLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The lock file's name in the game directory.
inline constexpr const char* kLockFileName = ".vorn.lock";

}  // namespace vorn
