#include "machine/speaker.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "machine/fatal.hpp"
#include "machine/number_text.hpp"
#include "machine/pc.hpp"

namespace vorn {

namespace {

constexpr double kTicksPerSecond = 18.2;
// Notes the queue holds while a tune plays in the background.
constexpr std::size_t kRoom = 32;

}  // namespace

void Speaker::drop_played(double now_ms) {
  while (!pending_.empty() && pending_.front() <= now_ms) pending_.pop_front();
}

// The queue is kept as the time it plays out: each note follows the last one
// without a gap, or starts now if the speaker has fallen silent.
void Speaker::append(PC& pc, double ms, int hz) {
  const Note n{end_ms_, end_ms_ + ms, hz};
  end_ms_ = n.end_ms;
  pending_.push_back(n.end_ms);
  pc.host().speaker_note(n);
}

void Speaker::play_tune(PC& pc, std::string_view music) {
  if (pc.log_wanted()) pc.log("\"event\":\"tune\",\"text\":" + json_string(music));
  std::vector<MusicStep> steps;
  read_music(music, music_, steps);
  const double now = pc.clock_ms();
  drop_played(now);
  end_ms_ = std::max(end_ms_, now);
  for (const MusicStep& s : steps) {
    if (music_.background && pending_.size() >= kRoom) {
      pc.pause_until(pending_[pending_.size() - kRoom]);
      drop_played(pc.clock_ms());
    }
    if (s.hz > 0 && s.sound_ms > 0) {
      append(pc, s.sound_ms, s.hz);
      if (s.ms > s.sound_ms) append(pc, s.ms - s.sound_ms, 0);
    } else {
      append(pc, s.ms, 0);
    }
  }
  if (!music_.background) pc.pause_until(end_ms_);
}

void Speaker::sound_tone(PC& pc, int hz, float ticks) {
  if (hz < 0 || (hz > 0 && hz < 37) || hz > 32767 || !(ticks >= 0.0f && ticks < 65536.0f))
    throw Fatal("Illegal function call");
  if (pc.log_wanted())
    pc.log("\"event\":\"tone\",\"hz\":" + std::to_string(hz) + ",\"ticks\":" + shortest_text(ticks));
  double now = pc.clock_ms();
  if (ticks == 0.0f) {
    // Length 0 stops everything at once.
    end_ms_ = now;
    pending_.clear();
    pc.host().speaker_stop(now);
    return;
  }
  if (now < end_ms_) {
    // Wait for the sound before; this tone then follows it without a gap.
    pc.pause_until(end_ms_);
  } else {
    end_ms_ = now;
  }
  drop_played(end_ms_);
  append(pc, ticks / kTicksPerSecond * 1000.0, hz);
}

}  // namespace vorn
