// A small machine for driving a game step by step: a virtual clock, keys
// typed at chosen times, the events the PC logs, and a working directory of
// plain one-colour pictures so that a test can tell each symbol by its colour.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "machine/fatal.hpp"
#include "machine/host.hpp"
#include "machine/image.hpp"
#include "machine/pc.hpp"

namespace vorn::testing {

// Colours of the fixture pictures: symbol k is solid colour k (1 to 10).
inline constexpr int kFloorColour = 12;
inline constexpr int kStarColour = 13;
inline constexpr int kArrowColour = 14;
inline constexpr int kBlankColour = 0;

class TestHost : public Host {
 public:
  double now_ms() override { return t_; }
  TimeOfDay time_of_day() override { return clock; }
  void poll(PC& pc) override { deliver(pc); }
  void wait(PC& pc, double deadline_ms, bool wake_on_key) override {
    if (replaying) return;  // a replay's time comes from its recording
    deliver(pc);
    if (wake_on_key && !pc.keyboard().empty()) return;
    while (!keys_.empty() && keys_.front().first <= deadline_ms) {
      t_ = std::max(t_, keys_.front().first);
      deliver(pc);
      if (wake_on_key) return;
    }
    if (deadline_ms == std::numeric_limits<double>::infinity()) throw RunStopped{};
    if (deadline_ms > t_) t_ = deadline_ms;
    if (t_ > max_ms) throw RunStopped{};
  }
  void log(std::string_view fields) override { events.emplace_back(fields); }
  bool has(HostFeature f) const override { return f == HostFeature::VirtualTime; }

  // A key typed at virtual time at_ms (after any key typed before it).
  void type_at(double at_ms, std::string key) { keys_.emplace_back(at_ms, std::move(key)); }
  double t() const { return t_; }

  // Log lines holding the given text.
  std::vector<std::string> with(std::string_view text) const {
    std::vector<std::string> out;
    for (const auto& e : events)
      if (e.find(text) != std::string::npos) out.push_back(e);
    return out;
  }

  TimeOfDay clock{12, 0, 0, 0};
  double max_ms = 3'600'000;
  bool replaying = false;
  std::vector<std::string> events;

 private:
  void deliver(PC& pc) {
    while (!keys_.empty() && keys_.front().first <= t_) {
      pc.keyboard().push(keys_.front().second);
      keys_.pop_front();
    }
  }
  double t_ = 0;
  std::deque<std::pair<double, std::string>> keys_;
};

// The bytes of a picture file holding a w x h picture of one colour.
inline std::string solid_picture_file(int w, int h, int colour) {
  const int strip = (w + 7) / 8;
  std::string data;
  data += static_cast<char>(w & 0xFF);
  data += static_cast<char>(w >> 8);
  data += static_cast<char>(h & 0xFF);
  data += static_cast<char>(h >> 8);
  for (int row = 0; row < h; ++row)
    for (int plane = 0; plane < 4; ++plane)
      data.append(static_cast<std::size_t>(strip), (colour >> plane) & 1 ? '\xFF' : '\0');
  std::string file = "\xFD";
  file.append(4, '\0');
  file += static_cast<char>(data.size() & 0xFF);
  file += static_cast<char>(data.size() >> 8);
  return file + data;
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// "score.max" from five (name, score text) records.
inline std::string score_file(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::string out;
  for (const auto& [name, score] : rows) out += "\"" + name + "\",\"" + score + "\"\r\n";
  return out;
}

inline const std::vector<std::pair<std::string, std::string>>& default_scores() {
  static const std::vector<std::pair<std::string, std::string>> rows{
      {"ANNA", " 2000"}, {"BRUNO", " 1500"}, {"CARLA", " 1000"}, {"DINO", " 500"}, {"ELSA", " 100"}};
  return rows;
}

// A fresh working directory with the game's pictures and "score.max".
class Workdir {
 public:
  Workdir() {
    static int count = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("vorn-game-test-" + std::to_string(std::random_device{}()) + "-" + std::to_string(++count));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    const char* symbols[] = {"dis1", "dis2", "dis3", "dis4", "dis5", "lampa", "ombrel", "botti", "luna", "torre"};
    for (int k = 1; k <= 10; ++k) write_file(path_ / (std::string(symbols[k - 1]) + ".grh"), solid_picture_file(43, 28, k));
    write_file(path_ / "pavi.grh", solid_picture_file(41, 28, kFloorColour));
    write_file(path_ / "spaz.grh", solid_picture_file(43, 28, kBlankColour));
    write_file(path_ / "frec.grh", solid_picture_file(43, 28, kArrowColour));
    write_file(path_ / "stel.grh", solid_picture_file(43, 28, kStarColour));
    write_file(path_ / "stever.grh", solid_picture_file(40, 20, 2));
    write_file(path_ / "pros.grh", solid_picture_file(42, 24, 6));
    write_file(path_ / "score.max", score_file(default_scores()));
  }
  ~Workdir() { std::filesystem::remove_all(path_); }
  Workdir(const Workdir&) = delete;
  Workdir& operator=(const Workdir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace vorn::testing
