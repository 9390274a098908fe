// Any script either fails to parse with a line number or drives a small
// program to its end: no crash, no hang, the log always closes with the exit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "hosts/headless/headless_host.hpp"
#include "machine/pc.hpp"

namespace {

int echo_keys(vorn::PC& pc) {
  pc.set_screen_mode(7);
  for (double t = 0;; t += 14) {
    const std::string k = pc.read_key_until(t);
    if (k == "\x1b") return 3;
    if (!k.empty()) pc.print_text(k, false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  // Each dump costs a whole screen's text: a few of them show the way.
  std::size_t dumps = 0;
  for (std::size_t at = script.find("dump"); at != std::string_view::npos; at = script.find("dump", at + 4)) ++dumps;
  if (dumps > 2) return 0;
  vorn::HeadlessOptions o;
  o.max_time_s = 1;
  try {
    // Made by the run, not blank first: a screen is 128 KB to clear.
    const vorn::HeadlessResult r = vorn::run_headless(".", script, o, echo_keys);
    if (r.log.empty() || r.log.back().find("\"event\":\"exit\"") == std::string::npos) __builtin_trap();
    if (r.end_ms > 1000) __builtin_trap();
  } catch (const vorn::ScriptError& e) {
    if (e.line < 1) __builtin_trap();
  }
  return 0;
}
