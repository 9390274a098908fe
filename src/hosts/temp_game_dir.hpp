// A fresh game directory for a replay or a scripted run, which goes away with
// the object: the delivered data is read in place, and only the record files,
// which the game writes, are copied into it.
#pragma once

#include <filesystem>
#include <optional>

namespace vorn {

class TempGameDir {
 public:
  // A new temporary directory holding copies of the record files of `data`
  // (an empty one when there is no data). Throws std::runtime_error when no
  // directory can be made, std::filesystem::filesystem_error when a copy fails.
  explicit TempGameDir(const std::optional<std::filesystem::path>& data);
  ~TempGameDir();
  TempGameDir(const TempGameDir&) = delete;
  TempGameDir& operator=(const TempGameDir&) = delete;
  // Where the game writes.
  const std::filesystem::path& path() const { return path_; }
  // The delivered data under it, read in place; empty when there is none.
  const std::filesystem::path& delivered() const { return delivered_; }

 private:
  std::filesystem::path path_, delivered_;
};

}  // namespace vorn
