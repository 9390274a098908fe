// Placeholder until the speaker's audio output lands.
#include "platform/sdl/sdl_audio.hpp"

namespace vorn {

struct SdlAudio::Impl {};
SdlAudio::SdlAudio(std::function<double()>) : impl_(std::make_unique<Impl>()) {}
SdlAudio::~SdlAudio() = default;
bool SdlAudio::ok() const { return false; }
void SdlAudio::note(const Note&) {}
void SdlAudio::stop(double) {}

}  // namespace vorn
