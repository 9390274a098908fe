#include "hosts/temp_game_dir.hpp"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include "machine/game_files.hpp"

namespace vorn {

namespace fs = std::filesystem;

TempGameDir::TempGameDir(const std::optional<fs::path>& data) {
  std::string tmpl = (fs::temp_directory_path() / "vorn-run-XXXXXX").string();
  if (!::mkdtemp(tmpl.data()))
    throw std::runtime_error(std::string("cannot make a temporary directory: ") + std::strerror(errno));
  path_ = tmpl;
  if (!data) return;
  delivered_ = *data;
  try {
    for (const std::string_view name : kRecordFileNames) {
      const fs::path from = *data / name, to = path_ / name;
      std::error_code ec;
      if (!fs::exists(from, ec)) continue;
      // A directory thrown away after the run needs no syncing; the game
      // must be able to write its copies, however the delivered ones are kept.
      fs::copy_file(from, to);
      fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    }
  } catch (...) {
    std::error_code ec;
    fs::remove_all(path_, ec);
    throw;
  }
}

TempGameDir::~TempGameDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace vorn
