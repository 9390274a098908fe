// The record reader takes any bytes without crashing or hanging: every item
// it gives lies within the file, and the items end in "Input past end of file".
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "machine/fatal.hpp"
#include "machine/host.hpp"
#include "machine/pc.hpp"
#include "machine/records.hpp"

namespace {

struct QuietHost : vorn::Host {
  double now_ms() override { return 0; }
  vorn::TimeOfDay time_of_day() override { return {}; }
  void poll(vorn::PC&) override {}
  void wait(vorn::PC&, double, bool) override {}
  bool is_virtual() const override { return true; }
};

const std::filesystem::path& workdir() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("vorn-fuzz-records-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(workdir() / "score.max", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  QuietHost host;
  vorn::PC pc(host, workdir());
  std::size_t total = 0;
  try {
    vorn::RecordReader reader(pc, "score.max");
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
