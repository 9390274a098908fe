// A fresh game directory for a replay or a scripted run: a copy of the
// delivered data that goes away with the object.
#pragma once

#include <filesystem>
#include <optional>

namespace vorn {

class TempGameDir {
 public:
  // Copies `data` into a new temporary directory (an empty one when there is
  // no data). Throws std::runtime_error when no directory can be made.
  explicit TempGameDir(const std::optional<std::filesystem::path>& data);
  ~TempGameDir();
  TempGameDir(const TempGameDir&) = delete;
  TempGameDir& operator=(const TempGameDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace vorn
