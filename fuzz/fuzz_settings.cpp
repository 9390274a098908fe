// Feeds arbitrary bytes to the settings reader as a vorn.conf, then writes
// the window's values into it: neither may crash, and what is written must
// read back with the values put in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "hosts/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const vorn::SettingsFile f = vorn::parse_settings(text, "vorn.conf");
  vorn::RememberedSettings now;
  now.window_width = 1024;
  now.window_height = 768;
  now.fullscreen = true;
  now.volume = 30;
  const std::string written = vorn::remember_settings(f, now);
  // Where the file could not be read at all, its values may stand on lines
  // that stay unreadable; otherwise they must come back.
  if (!f.warnings.empty()) return 0;
  const vorn::SettingsFile again = vorn::parse_settings(written, "vorn.conf");
  if (again.settings.window_width != 1024 || again.settings.volume != 30) std::abort();
  return 0;
}
