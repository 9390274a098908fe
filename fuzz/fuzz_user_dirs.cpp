// Feeds arbitrary bytes to the user-dirs.dirs reader: it may not crash, and
// whatever folder it gives is an absolute path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "hosts/user_dirs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto dir = vorn::user_dir_from_text(text, "XDG_PICTURES_DIR", "/home/p");
  if (dir && !dir->is_absolute()) std::abort();
  return 0;
}
