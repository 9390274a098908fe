// The record reader takes any bytes without crashing or hanging: every item
// it gives lies within the file, and the items end in "Input past end of file".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "machine/fatal.hpp"
#include "machine/records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t total = 0;
  try {
    vorn::RecordReader reader(std::string(reinterpret_cast<const char*>(data), size));
    // Each item takes at least one byte of the file, so this many reads must end it.
    for (std::size_t i = 0; i <= size; ++i) {
      const std::string item = reader.item();
      total += item.size();
      if (total > size) std::abort();
      (void)vorn::numeric_value(item);
    }
    std::abort();
  } catch (const vorn::Fatal& e) {
    if (e.message != "Input past end of file") std::abort();
  }
  return 0;
}
