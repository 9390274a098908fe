#include "hosts/temp_game_dir.hpp"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vorn {

namespace fs = std::filesystem;

TempGameDir::TempGameDir(const std::optional<fs::path>& data) {
  std::string tmpl = (fs::temp_directory_path() / "vorn-run-XXXXXX").string();
  if (!::mkdtemp(tmpl.data()))
    throw std::runtime_error(std::string("cannot make a temporary directory: ") + std::strerror(errno));
  path_ = tmpl;
  if (data) fs::copy(*data, path_, fs::copy_options::recursive);
}

TempGameDir::~TempGameDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace vorn
