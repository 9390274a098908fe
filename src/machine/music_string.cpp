#include "machine/music_string.hpp"

#include <cmath>
#include <cstddef>
#include <optional>

#include "machine/fatal.hpp"

namespace vorn {

namespace {

// The notes of the top octave, C to B; the octaves below halve them.
constexpr int kBase[12] = {4186, 4435, 4699, 4978, 5274, 5588, 5920, 6272, 6645, 7040, 7459, 7902};

// Semitones of the letters A to G above C.
constexpr int kLetter[7] = {9, 11, 0, 2, 4, 5, 7};

[[noreturn]] void illegal() { throw Fatal("Illegal function call"); }

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  // The next character that is not a blank, in capitals; 0 at the end.
  char peek() {
    while (i_ < s_.size() && s_[i_] == ' ') ++i_;
    if (i_ == s_.size()) return 0;
    const char c = s_[i_];
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  char take() {
    const char c = peek();
    if (c) ++i_;
    return c;
  }
  // A number if digits follow.
  std::optional<int> number() {
    if (!(peek() >= '0' && peek() <= '9')) return std::nullopt;
    long v = 0;
    while (peek() >= '0' && peek() <= '9') {
      v = v * 10 + (take() - '0');
      if (v > 32767) illegal();
    }
    return static_cast<int>(v);
  }
  int number_in(int lo, int hi) {
    const std::optional<int> n = number();
    if (!n || *n < lo || *n > hi) illegal();
    return *n;
  }
  int dots() {
    int n = 0;
    while (peek() == '.') {
      take();
      ++n;
    }
    return n;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

// A note or pause of 1/n of a whole note, each dot adding half as much again.
// So many dots that the length has no number (with room for its eighths) is
// an illegal call, not a note that never ends.
double length_ms(const MusicState& st, int n, int dots) {
  const double ms = 240000.0 / st.tempo / n * std::pow(1.5, dots);
  if (!std::isfinite(ms * 8)) illegal();
  return ms;
}

void note(std::vector<MusicStep>& out, const MusicState& st, int hz, int n, int dots) {
  const double ms = length_ms(st, n, dots);
  out.push_back({ms, ms * st.articulation / 8.0, hz});
}

void pause(std::vector<MusicStep>& out, const MusicState& st, int n, int dots) {
  out.push_back({length_ms(st, n, dots), 0.0, 0});
}

}  // namespace

int note_frequency(int octave, int semitone) {
  return static_cast<int>(std::floor(kBase[semitone] / std::ldexp(1.0, 6 - octave) + 0.5));
}

void read_music(std::string_view music, MusicState& state, std::vector<MusicStep>& steps) {
  MusicState st = state;
  std::vector<MusicStep> out;
  Reader r(music);
  while (const char c = r.take()) {
    switch (c) {
      case 'A': case 'B': case 'C': case 'D': case 'E': case 'F': case 'G': {
        int octave = st.octave;
        int semitone = kLetter[c - 'A'];
        const char sign = r.peek();
        if (sign == '#' || sign == '+' || sign == '-') {
          r.take();
          semitone += sign == '-' ? -1 : 1;
          // C flat is the B below, B sharp the C above.
          if (semitone < 0) semitone += 12, --octave;
          if (semitone > 11) semitone -= 12, ++octave;
          if (octave < 0 || octave > 6) illegal();
        }
        const std::optional<int> n = r.number();
        if (n && (*n < 1 || *n > 64)) illegal();
        const int dots = r.dots();
        note(out, st, note_frequency(octave, semitone), n ? *n : st.length, dots);
        break;
      }
      case 'N': {
        // Note numbers count the semitones from C of octave 0 (1) to B of octave 6 (84); 0 rests.
        const int k = r.number_in(0, 84);
        const int dots = r.dots();
        if (k == 0)
          pause(out, st, st.length, dots);
        else
          note(out, st, note_frequency((k - 1) / 12, (k - 1) % 12), st.length, dots);
        break;
      }
      case 'P': {
        const int n = r.number_in(1, 64);
        pause(out, st, n, r.dots());
        break;
      }
      case 'L': st.length = r.number_in(1, 64); break;
      case 'O': st.octave = r.number_in(0, 6); break;
      case 'T': st.tempo = r.number_in(32, 255); break;
      case '>': if (st.octave < 6) ++st.octave; break;
      case '<': if (st.octave > 0) --st.octave; break;
      case 'M':
        switch (r.take()) {
          case 'N': st.articulation = 7; break;
          case 'L': st.articulation = 8; break;
          case 'S': st.articulation = 6; break;
          case 'F': st.background = false; break;
          case 'B': st.background = true; break;
          default: illegal();
        }
        break;
      default:
        // Sub-strings and variables ("X", "=") need the interpreter's variables: none here.
        illegal();
    }
  }
  state = st;
  steps.insert(steps.end(), out.begin(), out.end());
}

}  // namespace vorn
