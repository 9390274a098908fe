// Feeds arbitrary bytes to the reader of the log's JSON strings: it may not
// crash, and whatever text it reads back the quoting writes as those bytes.
// Any text quoted and read again is itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "machine/pc.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto text = vorn::json_string_value(bytes)) {
    const std::string quoted = vorn::json_string(*text);
    if (vorn::json_string_value(quoted) != text) std::abort();
  }
  if (vorn::json_string_value(vorn::json_string(bytes)) != bytes) std::abort();
  return 0;
}
