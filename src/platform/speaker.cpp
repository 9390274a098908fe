// Placeholder until the speaker lands: logs, keeps no time.
#include "platform/speaker.hpp"

#include <string>

#include "platform/pc.hpp"

namespace vorn {

void Speaker::play_tune(PC& pc, std::string_view music) {
  pc.log("\"event\":\"tune\",\"text\":" + json_string(music));
}

void Speaker::sound_tone(PC& pc, int hz, float ticks) {
  pc.log("\"event\":\"tone\",\"hz\":" + std::to_string(hz) + ",\"ticks\":" + std::to_string(ticks));
}

}  // namespace vorn
