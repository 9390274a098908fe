// Placeholder until the speaker's recording lands.
#include "platform/speaker_wav.hpp"

namespace vorn {

struct WavRecorder::Impl {};
WavRecorder::WavRecorder(std::filesystem::path) : impl_(std::make_unique<Impl>()) {}
WavRecorder::~WavRecorder() = default;
void WavRecorder::note(const Note&) {}
void WavRecorder::stop(double) {}
void WavRecorder::finish(double) {}

}  // namespace vorn
