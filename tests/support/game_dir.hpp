// A working directory for screen tests: small pictures of one colour each
// under the game's file names, and the record files, in a fresh temporary
// directory that goes away with the test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/headless/headless_host.hpp"
#include "machine/screen.hpp"
#include "screens/program.hpp"

namespace vorn::test {

// A .grh file: the 7-byte header, then the picture w x h of one colour.
inline std::string grh_bytes(int w, int h, int colour) {
  const int strip = (w + 7) / 8;
  std::string data;
  data += char(w & 255), data += char(w >> 8), data += char(h & 255), data += char(h >> 8);
  for (int y = 0; y < h; ++y)
    for (int plane = 0; plane < 4; ++plane)
      for (int b = 0; b < strip; ++b) {
        const int bits = std::min(8, w - 8 * b);
        const int mask = (0xFF << (8 - bits)) & 0xFF;
        data += char((colour >> plane) & 1 ? mask : 0);
      }
  std::string file = {char(0xFD), 0, 0, 0, 0, char(data.size() & 255), char(data.size() >> 8)};
  return file + data;
}

struct Picture {
  const char* name;
  int w, h, colour;
};

// The screens' pictures, each of its own colour so a test can tell them apart.
inline constexpr Picture kScreenPictures[] = {
    {"graf.grh", 16, 8, 9},   {"steros.grh", 8, 8, 4},  {"stever.grh", 8, 8, 1},
    {"stegia.grh", 8, 8, 5},  {"steara.grh", 8, 8, 6},  {"pres.grh", 24, 8, 3},
    {"pros.grh", 42, 24, 3},  {"luce.grh", 16, 8, 8},   {"lucina.grh", 16, 8, 7},
};

class GameDir {
 public:
  GameDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("vorn-screens-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
    for (const Picture& p : kScreenPictures) write(p.name, grh_bytes(p.w, p.h, p.colour));
    write("proce.tip", "\" 1\"\r\n");
    write("sound.cop", "\" 0\"\r\n");
  }
  ~GameDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  GameDir(const GameDir&) = delete;
  GameDir& operator=(const GameDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void write(std::string_view name, std::string_view bytes) const {
    std::ofstream(path_ / std::string(name), std::ios::binary) << bytes;
  }
  std::string read(std::string_view name) const {
    std::ifstream in(path_ / std::string(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  bool has(std::string_view name) const { return std::filesystem::exists(path_ / std::string(name)); }

 private:
  std::filesystem::path path_;
};

// Runs program (vorn by default) in dir with the script, and then until the
// game has taken every key and waits for another: a script that ends while
// the game waits for time (a tune, say) would stop it there.
inline HeadlessResult run_script(const GameDir& dir, const std::string& script,
                                 std::function<int(PC&)> program = run_vorn) {
  return run_headless(dir.path(), script + "idle\n", {}, std::move(program));
}

// The characters of n cells of a row, from column c.
inline std::string cells_text(const Screen& s, int row, int column, int n) {
  std::string out;
  for (int c = column; c < column + n; ++c) out += char(s.cell(row, c).ch);
  return out;
}

// The lines of the log that contain piece, in order.
inline std::vector<std::string> events_with(const std::vector<std::string>& log, std::string_view piece) {
  std::vector<std::string> out;
  for (const std::string& line : log)
    if (line.find(piece) != std::string::npos) out.push_back(line);
  return out;
}

// The "t" of a log line.
inline double event_time(const std::string& line) { return std::stod(line.substr(line.find("\"t\":") + 4)); }

}  // namespace vorn::test
