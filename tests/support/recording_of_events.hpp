// A recording made by hand for a test: format version 1 (no record files,
// no checks of its blocks), its events as given, compressed.
#pragma once

#include <zlib.h>

#include <string>
#include <string_view>

namespace vorn::test {

inline std::string recording_of_events(std::string_view events, int level = 9) {
  uLongf size = compressBound(static_cast<uLong>(events.size()));
  std::string z(size, '\0');
  compress2(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(events.data()),
            static_cast<uLong>(events.size()), level);
  z.resize(size);
  return std::string("VORNREC\x1a\x01\x00\x00", 11) + z;
}

}  // namespace vorn::test
