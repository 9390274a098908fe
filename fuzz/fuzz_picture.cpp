// Feeds arbitrary bytes to the picture loader as a .grh file, then draws what
// it loaded: neither may crash, read out of bounds or hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "machine/fatal.hpp"
#include "machine/pc.hpp"

namespace {

struct NullHost : vorn::Host {
  double now_ms() override { return 0; }
  vorn::TimeOfDay time_of_day() override { return {}; }
  void poll(vorn::PC&) override {}
  void wait(vorn::PC&, double, bool) override { throw vorn::RunStopped{}; }
  bool has(vorn::HostFeature f) const override { return f == vorn::HostFeature::VirtualTime; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static NullHost host;
  static vorn::PC pc(host, ".");
  vorn::Image image(600);
  try {
    vorn::load_image_bytes(std::string_view(reinterpret_cast<const char*>(data), size), image);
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
