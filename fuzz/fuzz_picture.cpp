// Feeds arbitrary bytes to the picture loader as a .grh file, then draws what
// it loaded: neither may crash, read out of bounds or hang.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "machine/fatal.hpp"
#include "machine/pc.hpp"

namespace {

struct NullHost : vorn::Host {
  double now_ms() override { return 0; }
  vorn::TimeOfDay time_of_day() override { return {}; }
  void poll(vorn::PC&) override {}
  void wait(vorn::PC&, double, bool) override { throw vorn::RunStopped{}; }
  bool is_virtual() const override { return true; }
};

// One scratch directory per fuzzing process, removed when it ends.
struct ScratchDir {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("vorn_fuzz_picture_" + std::to_string(getpid()));
  ScratchDir() { std::filesystem::create_directories(path); }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

const std::filesystem::path& work_dir() {
  static const ScratchDir dir;
  return dir.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static NullHost host;
  static vorn::PC pc(host, work_dir());
  {
    std::ofstream out(work_dir() / "f.grh", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  vorn::Image image(600);
  try {
    pc.load_image_file("f.grh", image);
  } catch (const vorn::Fatal&) {
    return 0;
  }
  pc.set_screen_mode(size % 2 ? 7 : 8);
  try {
    pc.put_image(int(size % 64), int(size % 32), image, vorn::PutAction::Xor);
  } catch (const vorn::Fatal&) {
  }
  return 0;
}
