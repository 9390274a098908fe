// The headless machine built to WebAssembly, run by node on the real files:
// the same runs as vorn-run's, so that their dumps, logs and record files
// can be held against the native ones byte for byte.
//   vorn-run-node.js --dir DIR --out DIR [--script FILE | --replay FILE]
//                    [--clock HH:MM:SS.cc] [--max-time SECONDS]
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>

#include "formats/replay.hpp"
#include "hosts/headless/headless_host.hpp"
#include "machine/number_text.hpp"
#include "machine/time_of_day.hpp"
#include "screens/program.hpp"

int main(int argc, char** argv) {
  std::filesystem::path dir, out, script_file, replay_file;
  vorn::HeadlessOptions o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view opt = argv[i];
    const char* value = argv[i + 1];
    bool ok = true;
    if (opt == "--dir") dir = value;
    else if (opt == "--out") out = value;
    else if (opt == "--script") script_file = value;
    else if (opt == "--replay") replay_file = value;
    else if (opt == "--clock") ok = vorn::parse_time_of_day(value, o.clock);
    else if (opt == "--max-time") ok = vorn::parse_decimal(value, o.max_time_s);
    else ok = false;
    if (!ok) {
      std::fprintf(stderr, "vorn-run-node: bad option %s %s\n", argv[i], value);
      return 2;
    }
  }
  if (dir.empty() || out.empty()) {
    std::fprintf(stderr, "usage: vorn-run-node.js --dir DIR --out DIR [--script FILE | --replay FILE]\n");
    return 2;
  }
  try {
    o.out_dir = out;
    std::string script;
    vorn::Recording recording;
    if (!replay_file.empty()) {
      recording = vorn::read_recording(replay_file);
      vorn::restore_recorded_files(recording, dir);
      o.replay = &recording;
      o.max_time_s = std::numeric_limits<double>::infinity();
    } else if (!script_file.empty()) {
      std::ifstream f(script_file, std::ios::binary);
      script.assign(std::istreambuf_iterator<char>(f), {});
    }
    const vorn::HeadlessResult r = vorn::run_headless(std::filesystem::absolute(dir), script, o, vorn::run_vorn);
    if (!r.diverged.empty()) std::fprintf(stderr, "vorn-run-node: %s\n", r.diverged.c_str());
    return r.status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorn-run-node: %s\n", e.what());
    return 1;
  }
}
