// vorn-golden-robot: plays a whole game to the victory screen on the
// headless machine and records it, for the golden sessions. It reads the
// lanes off the screen by matching the game's own symbol pictures, makes a
// sextet of every symbol in turn, answers the victory screen with N, types
// its name in the table and leaves by the menu's end entry. It knows each
// screen by the first letter of a text of it, in the language it plays in.
//
//   vorn-golden-robot GAME_DIR OUT.vrec speaker|sb16 [LANGUAGE]
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/replay.hpp"
#include "hosts/headless/headless_host.hpp"
#include "machine/fatal.hpp"
#include "machine/keyboard.hpp"
#include "machine/pc.hpp"
#include "screens/program.hpp"
#include "support/watching_host.hpp"
#include "texts/words.hpp"

using namespace vorn;
namespace fs = std::filesystem;

namespace {

// A picture of a .grh file as colours, row by row.
struct Template {
  int w = 0, h = 0;
  std::vector<std::uint8_t> colours;
};

Template read_template(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<unsigned char> b{std::istreambuf_iterator<char>(in), {}};
  Template t;
  if (b.size() < 11) return t;
  t.w = b[7] | b[8] << 8;
  t.h = b[9] | b[10] << 8;
  const int stride = (t.w + 7) / 8;
  t.colours.assign(std::size_t(t.w) * t.h, 0);
  std::size_t k = 11;
  for (int y = 0; y < t.h; ++y, k += 4 * std::size_t(stride))
    for (int x = 0; x < t.w; ++x)
      for (int p = 0; p < 4; ++p)
        if (k + p * stride + x / 8 < b.size() && (b[k + p * stride + x / 8] >> (7 - x % 8) & 1))
          t.colours[std::size_t(y) * t.w + x] |= std::uint8_t(1 << p);
  return t;
}

constexpr int kLaneTop = 2, kLaneHeight = 28;
constexpr int kStruck = 11;  // the colour of the line over a completed symbol
// The floor tile laid behind an object covers its first columns.
constexpr int kCovered = 9;

class Robot : public test::WatchingHost {
 public:
  Robot(std::vector<Directive> script, HeadlessOptions o, const fs::path& dir)
      : WatchingHost(std::move(script), o, 10) {
    const char* names[] = {"dis1", "dis2", "dis3", "dis4", "dis5", "lampa", "ombrel", "botti", "luna", "torre"};
    for (int k = 1; k <= 10; ++k) symbols_[k] = read_template(dir / (std::string(names[k - 1]) + ".grh"));
  }

  bool won = false;
  Language language = Language::Italian;

 private:
  void push(PC& pc, const std::string& k) { pc.keyboard().push(k); }

  // What a screen's text begins with where the robot looks for it.
  char first_letter(Words italian) const { return say(language, italian).front(); }

  void look(PC& pc) override {
    if (!pc.keyboard().empty() || now_ms() < next_) return;
    const Screen& s = pc.screen();
    if (s.mode() == 8 && s.cell(12, 29).ch == first_letter("Vuoi continuare a giocare")) {  // the victory screen
      won = true;
      push(pc, "n");
      next_ = now_ms() + 1000;
    } else if (s.mode() == 8 && s.cell(23, 3).ch == first_letter("Punti 000000")) {
      play(pc, s);
    } else if (s.mode() == 7 && s.cell(5, 12).ch == first_letter("Primi cinque posti:") && stage_ == 0) {
      for (char c : std::string("Robot\r")) push(pc, std::string(1, c));
      stage_ = 1;
      next_ = now_ms() + 1000;
    } else if (s.mode() == 7 && s.cell(5, 12).ch == first_letter("Primi cinque posti:") && stage_ == 1) {
      push(pc, keys::kSpace);  // a key to leave the table
      stage_ = 2;
      next_ = now_ms() + 1000;
    } else if (s.mode() == 7 && s.cell(12, 16).ch == 'M' && won && stage_ != 3) {
      for (const std::string& k : {keys::kRight, keys::kEnter, keys::kEnter, keys::kSpace}) push(pc, k);
      stage_ = 3;
    }
  }

  // The symbol of lane j (1 to 6) as the screen shows it, 0 if none is whole.
  int lane_symbol(const Screen& s, int j) const {
    const int top = kLaneTop + kLaneHeight * (j - 1);
    for (int x = 41; x <= 500; ++x)
      for (int k = 1; k <= 10; ++k) {
        const Template& t = symbols_[k];
        bool same = t.w > 0;
        for (int y = 0; same && y < t.h; ++y)
          for (int i = kCovered; same && i < t.w; ++i) {
            const std::uint8_t c = s.pixel(x + i, top + y);
            same = c == t.colours[std::size_t(y) * t.w + i] || c == kStruck;
          }
        if (same) return k;
      }
    return 0;
  }

  void play(PC& pc, const Screen& s) {
    if (s.cell(23, 59).ch != ' ' && s.cell(23, 59).ch != 'T' && pending_) {
      done_[target_] = true;  // the sextet's message
      pending_ = false;
    }
    std::array<int, 7> sym{};
    for (int j = 1; j <= 6; ++j) {
      sym[j] = lane_symbol(s, j);
      if (!sym[j]) {  // a star or a lane half drawn: look again soon
        next_ = now_ms() + 20;
        return;
      }
      most_ = std::max(most_, sym[j]);
    }
    // The next symbol to complete: the lowest not done that the lanes can show;
    // once all that can be shown are done, any sextet buys time.
    target_ = 0;
    for (int k = 1; k <= most_ && !target_; ++k)
      if (!done_[k]) target_ = k;
    if (!target_) {
      // Nothing new to complete yet: a sextet only when the time runs short.
      int time_left = 0;
      for (int c = 24; c <= 32; ++c) time_left += s.cell(23, c).ch == 0xDB;
      if (time_left >= 4) {
        next_ = now_ms() + 500;
        return;
      }
      target_ = 1;
    }
    if (std::getenv("VORN_ROBOT_TRACE") && now_ms() >= trace_) {
      trace_ = now_ms() + 2000;
      std::fprintf(stderr, "%8.0f lanes %d%d%d%d%d%d most %d target %d done", now_ms(), sym[1], sym[2], sym[3],
                   sym[4], sym[5], sym[6], most_, target_);
      for (int k = 1; k <= 10; ++k) std::fprintf(stderr, "%c", done_[k] ? '+' : '.');
      std::fprintf(stderr, " time %c%c%c%c%c%c%c%c%c\n", s.cell(23, 24).ch, s.cell(23, 25).ch, s.cell(23, 26).ch,
                   s.cell(23, 27).ch, s.cell(23, 28).ch, s.cell(23, 29).ch, s.cell(23, 30).ch, s.cell(23, 31).ch,
                   s.cell(23, 32).ch);
    }
    const int before = target_ == 1 ? most_ : target_ - 1;

    // Five lanes on the target, the sixth one step before it, the arrow on it.
    int last = 6;
    for (int j = 1; j <= 6; ++j)
      if (sym[j] == before) last = j;
    std::vector<std::string> keys;
    int at = selected_;
    auto go_to = [&](int j) {
      while (at != j) {
        keys.push_back(keys::kDown);
        at = at % 6 + 1;
      }
    };
    for (int j = 1; j <= 6; ++j) {
      const int want = j == last ? before : target_;
      if (sym[j] == want) continue;
      go_to(j);
      const int presses = (want - sym[j] + most_) % most_;
      for (int n = 0; n < presses; ++n) keys.push_back(keys::kEnter);
    }
    go_to(last);
    if (keys.empty()) {
      if (!armed_) {  // let a whole sweep pass without Enter
        armed_ = true;
        next_ = now_ms() + 100;
        return;
      }
      armed_ = false;
      pending_ = true;
      push(pc, keys::kEnter);
      next_ = now_ms() + 400;
      return;
    }
    armed_ = false;
    keys.resize(std::min<std::size_t>(keys.size(), 12));
    for (const std::string& k : keys) {
      if (k == keys::kDown) selected_ = selected_ % 6 + 1;
      push(pc, k);
    }
    next_ = now_ms() + 14.0 * double(keys.size()) + 100;
  }

  std::array<Template, 11> symbols_;
  std::array<bool, 11> done_{};
  int most_ = 3;
  int target_ = 0;
  bool pending_ = false;
  bool armed_ = false;
  int selected_ = 1;
  int stage_ = 0;
  double next_ = 0;
  double trace_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Language> language = language_named(argc == 5 ? argv[4] : "it");
  if ((argc != 4 && argc != 5) || !language) {
    std::fputs("usage: vorn-golden-robot GAME_DIR OUT.vrec speaker|sb16 [LANGUAGE]\n", stderr);
    return 2;
  }
  const fs::path dir = argv[1];
  const std::string sound = argv[3];
  std::string script = "key Enter\nidle\n";
  script += sound == "sb16" ? "key Down\nkey Down\nkey Enter\nidle\n" : "key Enter\nidle\n";
  script += "key Space\nidle\nkey Right\nidle\nkey Space\n";
  for (int i = 0; i < 9000; ++i) script += "wait 100\n";
  HeadlessOptions o;
  o.clock = {21, 4, 33, 27};
  o.max_time_s = 900;
  o.write_files = false;
  Robot robot(parse_script(script), o, dir);
  robot.language = *language;
  int status = -1;
  {
    PC pc(robot, dir);
    const RecordingStart start{.questions_skipped = false, .language = recorded_language_code(*language)};
    SessionRecorder rec(argv[2], dir, start);
    pc.set_tap(&rec);
    try {
      status = run_vorn_with(pc, StartOptions{.language = *language});
    } catch (const RunStopped&) {
    }
    pc.set_tap(nullptr);
    rec.close();
    robot.finish(pc.screen(), status);
  }
  std::fprintf(stderr, "vorn-golden-robot: %s, status %d, %s\n", robot.won ? "won" : "NOT won", status,
               robot.log_lines().back().c_str());
  return robot.won && status == 0 ? 0 : 1;
}
